#include "setup/commandline.h"
#include "setup/setup.h"
#include "platform/dialogs/qttranslations.h"

#include <QApplication>
#include <QCoreApplication>

// With any option of its own the program runs its command line and needs
// no display; otherwise it shows the setup window.
int main(int argc, char **argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("ostrelsetup"));
    if (SetupCommandLine::IsCommandLine(argc, argv)) {
        QCoreApplication app(argc, argv);
        return SetupCommandLine::Run(QCoreApplication::arguments());
    }
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Ostrel Setup"));
    // The window speaks Portuguese; Qt's own buttons must too.
    loadQtTranslations(QStringLiteral("pt_BR"));
    TfSetupUsers window;
    window.show();
    return app.exec();
}
