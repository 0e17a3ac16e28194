#include "tests/modalwatchdog.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The server run of the suite without a server to run on (ctest called
// outside the test command's throwaway cluster): every test is skipped.
// GoogleTest then runs none of them and still sums them up as passed, so
// the reason doubles as the mark CTest's skip rule looks for
// (cmake/OstrelTesting.cmake).
class ServerRunEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty("OSTREL_TEST_SERVER") && qEnvironmentVariableIsEmpty("PGPORT"))
            GTEST_SKIP() << "no PostgreSQL server for the server run (PGPORT is not set)";
    }
};

// Tests run on the offscreen platform; discovery runs the binary outside
// ctest's environment, so the default is set here too.
int main(int argc, char **argv)
{
    // --server-run: the server run of the suite (tests/support/testlocation.h).
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--server-run") == 0) {
            qputenv("OSTREL_TEST_SERVER", "1");
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt wants a runtime folder of the user's own; where the session has
    // none (CI, test discovery at build time) it gets a private one, instead
    // of a notice about the fallback in every test's output.
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    QApplication app(argc, argv);
    // Settings a test writes (the remembered user name, say) go to a
    // directory of this process alone: never the user's own, never carried
    // from one test to the next.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ServerRunEnvironment);
    // A dialog no test answers fails its test instead of hanging the run.
    ::testing::UnitTest::GetInstance()->listeners().Append(new ModalWatchdog);
    return RUN_ALL_TESTS();
}
