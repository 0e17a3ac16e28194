// libFuzzer target: the stored-settings loader reads any INI file into a
// component on a host window, or refuses it with an error; it never
// crashes and never hangs on a dialog.
#include "component/ostrel.h"
#include "component/settingsloader.h"
#include "platform/dialogs/scripteddialogs.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

namespace {

QApplication *application()
{
    static int argc = 1;
    static char name[] = "settings_fuzz";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    setDialogService(std::make_unique<ScriptedDialogs>());
    return &app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("host.ini"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QMainWindow window;
    window.menuBar()->setObjectName(QStringLiteral("MainMenu"));
    window.menuBar()->addMenu(QStringLiteral("Arquivo"))->setObjectName(QStringLiteral("mnuFile"));
    auto *component = new TOstrel(&window);
    component->setObjectName(QStringLiteral("Ostrel1"));
    // A login that AutoLogin starts is cancelled at once.
    component->SetOnLogin([](QString &, QString &, int &result) { result = mrCancel; });
    try {
        TSettingsLoader::LoadFile(*component, file);
    } catch (const std::exception &) {
    }
    return 0;
}
