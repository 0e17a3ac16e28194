#include "admintool/commandline.h"

#include <QApplication>

// The tool shows no window; the offscreen platform lets it run where there
// is no display, while QApplication gives the report its fonts and menus.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("ostreladmin"));
    return AdminCommandLine::Run(QCoreApplication::arguments());
}
