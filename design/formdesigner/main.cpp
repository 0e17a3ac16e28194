#include "design/formdesigner/designerwindow.h"
#include "design/register.h"
#include "texts/catalogplatform.h"

#include <QApplication>
#include <QStringList>

// ostreldesigner [settings.ini]: designs the Ostrel components of a host
// form and saves the stored-settings file the host loads.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Speaks the catalog's language, Qt's own dialogs included.
    Catalog::applyToPlatform();
    Register();
    TDesignerWindow window;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1)
        window.OpenFile(args.at(1));
    window.show();
    return app.exec();
}
