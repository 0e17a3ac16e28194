// A minimal host: a main window with a menu, guarded by one TOstrel whose
// settings come from a file.
//
//   ostrelminimal host.ini
//
// host.ini holds the group [Ostrel1] (DatabaseDir, Password, AutoLogin=true,
// Menu=MainMenu); ostrelsetup creates the store it names.
#include "component/ostrel.h"
#include "component/settingsloader.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    //! [menu]
    QMenuBar *bar = window.menuBar();
    bar->setObjectName("MainMenu");

    // Every item the security store guards has an objectName.
    QMenu *file = bar->addMenu("&Arquivo");
    file->setObjectName("mnuArquivo");
    file->addAction("&Pedidos")->setObjectName("actPedidos");
    file->addAction("&Sair", &app, &QApplication::quit)->setObjectName("actSair");
    QMenu *security = bar->addMenu("&Segurança");
    security->setObjectName("mnuSeguranca");
    //! [menu]

    //! [integration]
    // The integration: the component, its settings, and two menu commands.
    auto *ostrel = new TOstrel(&window);
    ostrel->setObjectName("Ostrel1");
    security->addAction("&Usuários...", ostrel, &TOstrel::UsersAdm)->setObjectName("actUsuarios");
    security->addAction("&Mudar senha...", ostrel, &TOstrel::ChangeUserPassword)
        ->setObjectName("actSenha");
    try {
        TSettingsLoader::LoadFile(*ostrel, argc > 1 ? argv[1] : "host.ini");
    } catch (const Exception &error) { // a bad file, an unreachable store
        qCritical("%s", qPrintable(error.message()));
        return 1;
    }
    if (ostrel->terminationRequested())
        return 0;
    window.show();
    return app.exec();
    //! [integration]
}
