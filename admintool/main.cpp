#include "admintool/commandline.h"

#include <QApplication>

namespace {

QtMessageHandler qtHandler = nullptr;

// The offscreen platform asks for a runtime directory the tool never uses;
// where the session sets none, Qt's notice about its fallback would end
// every script's output. Every other message goes through as Qt prints it.
void quietRuntimeDirNotice(QtMsgType type, const QMessageLogContext &context,
                           const QString &message)
{
    if (type == QtWarningMsg
        && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    qtHandler(type, context, message);
}

} // namespace

// The tool shows no window; the offscreen platform lets it run where there
// is no display, while QApplication gives the report its fonts and menus.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(quietRuntimeDirNotice);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("ostreladmin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OSTREL_VERSION));
    return AdminCommandLine::Run(QCoreApplication::arguments());
}
