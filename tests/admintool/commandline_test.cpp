#include "admintoolfixture.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// The built program, run as a script would run it: no display, no
// platform setting.
class AdminCommandLineTest : public AdminToolFixture
{
protected:
    Result ostreladmin(const QStringList &arguments, const QByteArray &input = QByteArray())
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(OSTRELADMIN_BINARY), arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(120000));
        Result r;
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }
    // The command with the store and the password file.
    Result run(const QString &command, const QStringList &more = {})
    {
        return ostreladmin(QStringList{command, QStringLiteral("--dir"), store->dir(),
                                       QStringLiteral("--password-file"), passwordFile()}
                           + more);
    }
    QString passwordFile()
    {
        return writeFile(work.path(), QStringLiteral("pw"), store->tablePassword().toUtf8() + "\n");
    }
};

TEST_F(AdminCommandLineTest, HelpAndUsageErrors)
{
    const Result help = ostreladmin({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Exit codes")));
    for (const char *command : {"users", "profiles", "rights", "export", "import", "check"}) {
        const Result r = ostreladmin({QLatin1String(command), QStringLiteral("--help")});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_TRUE(r.out.contains(QStringLiteral("--password-file"))) << command;
    }
    struct Case {
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {{}, 1},
        {{"frobnicate"}, 1},
        {{"users"}, 1}, // no --dir
        {{"users", "--dir", "x", "--password", "secret"}, 1},
        {{"rights", "--dir", store->dir(), "--password-file", passwordFile()}, 1}, // no --user
        {{"rights", "--dir", store->dir(), "--password-file", passwordFile(), "--user", "master",
          "--format", "pdf"},
         1}, // a PDF needs --output
    };
    for (const Case &c : cases) {
        const Result r = ostreladmin(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(c.arguments.join(' '));
        EXPECT_FALSE(r.err.contains(QStringLiteral("secret"))) << qPrintable(r.err);
    }
}

TEST_F(AdminCommandLineTest, WrongPasswordOrFolderIsAStoreError)
{
    const QString wrong = writeFile(work.path(), QStringLiteral("wrong"), "nope\n");
    const Result r = ostreladmin({QStringLiteral("users"), QStringLiteral("--dir"), store->dir(),
                                  QStringLiteral("--password-file"), wrong});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_FALSE(r.err.contains(QStringLiteral("nope")));
    const Result missing = ostreladmin({QStringLiteral("users"), QStringLiteral("--dir"),
                                        work.filePath(QStringLiteral("none")),
                                        QStringLiteral("--password-file"), passwordFile()});
    EXPECT_EQ(missing.exitCode, 2);
}

TEST_F(AdminCommandLineTest, ListsReportsExportsImportsAndChecks)
{
    buildSoundStore();
    admin.reset(); // the program opens the store itself

    const Result users = run(QStringLiteral("users"));
    EXPECT_EQ(users.exitCode, 0) << qPrintable(users.err);
    EXPECT_TRUE(users.out.contains(QStringLiteral("ana"))) << qPrintable(users.out);
    EXPECT_FALSE(users.out.contains(QStringLiteral("master")));
    const Result profiles = run(QStringLiteral("profiles"));
    EXPECT_EQ(profiles.exitCode, 0);
    EXPECT_TRUE(profiles.out.contains(QStringLiteral("Caixa")));

    // The password may also come from standard input.
    const Result piped = ostreladmin({QStringLiteral("rights"), QStringLiteral("--dir"),
                                      store->dir(), QStringLiteral("--password-file"),
                                      QStringLiteral("-"), QStringLiteral("--user"),
                                      QStringLiteral("ana"), QStringLiteral("--format"),
                                      QStringLiteral("csv")},
                                     store->tablePassword().toUtf8() + "\n");
    EXPECT_EQ(piped.exitCode, 0) << qPrintable(piped.err);
    EXPECT_TRUE(piped.out.startsWith(QStringLiteral("item,caption,outcome,reason,differs_from_profile\r\n")))
        << qPrintable(piped.out);
    EXPECT_EQ(piped.out.count(QStringLiteral("\r\n")), 5);

    const Result text = run(QStringLiteral("rights"), {"--user", "ana", "--language", "en"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.startsWith(QStringLiteral("Effective rights of ana"))) << qPrintable(text.out);

    const QString pdf = work.filePath(QStringLiteral("ana.pdf"));
    const Result report = run(QStringLiteral("rights"), {"--user", "ana", "--format", "pdf", "--output", pdf});
    EXPECT_EQ(report.exitCode, 0) << qPrintable(report.err);
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdfFile.read(5) == "%PDF-");

    EXPECT_EQ(run(QStringLiteral("rights"), {"--user", "nobody"}).exitCode, 3);

    const QString out = work.filePath(QStringLiteral("export"));
    EXPECT_EQ(run(QStringLiteral("export"), {"--to", out}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(QDir(out).filePath(QStringLiteral("rights.csv"))));
    EXPECT_EQ(run(QStringLiteral("check")).exitCode, 0);

    // Into a fresh store: a dry run writes nothing, the import lists the
    // generated passwords once, and the result checks sound.
    openStore();
    admin.reset();
    const Result dry = run(QStringLiteral("import"), {"--from", out, "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << qPrintable(dry.err);
    EXPECT_EQ(run(QStringLiteral("users")).out.count(QLatin1Char('\n')), 1); // header only
    const Result imported = run(QStringLiteral("import"), {"--from", out});
    EXPECT_EQ(imported.exitCode, 0) << qPrintable(imported.err);
    EXPECT_TRUE(imported.out.startsWith(QStringLiteral("user,password\r\n")));
    EXPECT_EQ(imported.out.count(QStringLiteral("\r\n")), 4);
    EXPECT_EQ(run(QStringLiteral("check")).exitCode, 0);
    const Result again = run(QStringLiteral("import"), {"--from", out});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_TRUE(again.err.contains(QStringLiteral("users.csv:2: duplicate user name \"ana\"")))
        << qPrintable(again.err);

    admin = std::make_unique<TAdminStore>(store->dir(), store->tablePassword());
    odb::Query q;
    q.setDatabaseName(db());
    q.setSql({QStringLiteral("Delete From Progs Where MENU_NAME='actNew'")});
    q.execSql();
    admin.reset();
    const Result damaged = run(QStringLiteral("check"));
    EXPECT_EQ(damaged.exitCode, 4);
    EXPECT_TRUE(damaged.out.contains(QStringLiteral("row for missing item"))) << qPrintable(damaged.out);
}

} // namespace
