/*
 * Starts the built setup program as a child process and judges it as a script would: by exit code,
 * standard output and standard error. The store it leaves behind is then opened through the
 * fixture's helpers, so a success message alone does not pass. Exit code 0 means the tables were
 * made, or help was shown; 2 means the command line itself was not usable; 1 means the arguments
 * were understood but the setup was refused or failed. Many tests run on either a directory or a
 * server location, as TestLocation decides.
 */
#include "platform/db/store.h"
#include "store/scrambler.h"
#include "tests/setup/setupfixture.h"
#include "tests/support/tempstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// What one run left behind. An exitCode of -1 stands for a run that did not end normally, which
// matches none of the codes the tests expect.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

class CommandLineTest : public SetupFixture {
protected:
    // Runs the built program without any display or platform setting, as
    // a deployment script would.
    Result ostrelsetup(const QStringList &arguments)
    {
        // The child inherits the remaining environment, so only the display settings and HOME
        // differ from the test's own. HOME points into the fixture's area, which keeps the user's
        // real home directory out of the run.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        process.setProcessEnvironment(env);
        // The arguments go to the program as a list with no shell between, so blanks, "#" and "!"
        // in passwords arrive unchanged.
        process.start(QStringLiteral(OSTRELSETUP_BINARY), arguments);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(process.waitForFinished(120000));
        Result result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Writes the bytes exactly as given, with no line-end translation, which the "\r\n" case
    // relies on. The file is closed when the function returns, so the content is complete before
    // the program reads it.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
};

const QString Success = QStringLiteral("Tabelas criadas com sucesso.\n");

TEST_F(CommandLineTest, CreatesTheStoreAndExitsZero)
{
    // A directory made on the way; on a server, a location ready for a store.
    const QString dir
        = TestLocation::onServer() ? newLocation() : path(QStringLiteral("store/sub"));
    // The table password is given with blanks around it, yet the store is opened below with the
    // bare "pw": the program trims it.
    const Result r = ostrelsetup({ QStringLiteral("--dir"), dir, QStringLiteral("--password"),
        QStringLiteral(" pw "), QStringLiteral("--master-password"), QStringLiteral("Bq7#xLm2p") });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(Success)) << r.out.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(tables(dir, QStringLiteral("pw")).size(), 6);
    EXPECT_EQ(rows(dir, QStringLiteral("pw"), QStringLiteral("users.DB"), QStringLiteral("Bq7#xLm2p")),
        QStringLiteral("master|master|pwd|1|-|-|-|-|-;"));

    // Run again: a rebuild that keeps the one superuser.
    const Result again = ostrelsetup({ QStringLiteral("--dir=") + dir,
        QStringLiteral("--password=pw"), QStringLiteral("--master-password=Zr4!tWk8n") });
    // The second run also uses the --option=value form, where the first passed option and value
    // separately.
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.startsWith(Success)) << again.out.toStdString();
    // Still read with the first run's master password, although the rebuild was given another one:
    // an existing superuser is not overwritten.
    EXPECT_EQ(rows(dir, QStringLiteral("pw"), QStringLiteral("users.DB"), QStringLiteral("Bq7#xLm2p")),
        QStringLiteral("master|master|pwd|1|-|-|-|-|-;"));
}

TEST_F(CommandLineTest, SecretsFromFiles)
{
    const QString dir = newLocation(QStringLiteral("filepw"));
    // The line end after the table password, "\r\n" here, must not become part of it. In the
    // master password file only the first line counts, and the blank inside that line is kept.
    const Result r = ostrelsetup({ QStringLiteral("--dir"), dir, QStringLiteral("--password-file"),
        writeFile(QStringLiteral("tp"), "filepw\r\n"), QStringLiteral("--master-password-file"),
        writeFile(QStringLiteral("mp"), "Tq5 Wx9#k\nignored\n") });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(opensWith(dir, QStringLiteral("filepw")));
    EXPECT_EQ(rows(dir, QStringLiteral("filepw"), QStringLiteral("users.DB"),
                  QStringLiteral("Tq5 Wx9#k")),
        QStringLiteral("master|master|pwd|1|-|-|-|-|-;"));
}

TEST_F(CommandLineTest, OldPasswordChangesTheTablePassword)
{
    TempStore store(QStringLiteral("secret1"));
    // With a wrong old password the run must fail and leave the store as it was. The second run
    // depends on this, as it opens the same store with the original password.
    const Result wrong = ostrelsetup({ QStringLiteral("--dir"), store.dir(),
        QStringLiteral("--password"), QStringLiteral("newpw"), QStringLiteral("--old-password"),
        QStringLiteral("wrong"), QStringLiteral("--master-password"), QStringLiteral("Bq7#xLm2p") });
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_FALSE(wrong.out.contains(Success));
    EXPECT_TRUE(wrong.err.contains(QDir::toNativeSeparators(store.dir())))
        << wrong.err.toStdString();
    EXPECT_TRUE(opensWith(store.dir(), QStringLiteral("secret1")));

    const Result right = ostrelsetup({ QStringLiteral("--dir"), store.dir(),
        QStringLiteral("--password"), QStringLiteral("newpw"), QStringLiteral("--old-password"),
        QStringLiteral("secret1"), QStringLiteral("--master-password"), QStringLiteral("Bq7#xLm2p") });
    EXPECT_EQ(right.exitCode, 0) << right.err.toStdString();
    EXPECT_TRUE(opensWith(store.dir(), QStringLiteral("newpw")));
    // The new password opening the store is not enough; the old one must have stopped working.
    EXPECT_FALSE(opensWith(store.dir(), QStringLiteral("secret1")));
}

TEST_F(CommandLineTest, FailuresExitNonZeroWithTheMessageOnStandardError)
{
    // A plain file where a directory is needed: "blocker/sub" can then not be created beneath it.
    QFile(path(QStringLiteral("blocker"))).open(QIODevice::WriteOnly);
    // A folder whose store file is not a store.
    QDir().mkpath(path(QStringLiteral("foreign")));
    {
        // The inner block closes the file, so its content is on disk before the program is
        // started.
        QFile foreign(SetupFixture::storeFile(path(QStringLiteral("foreign"))));
        foreign.open(QIODevice::WriteOnly);
        foreign.write("not a store\n");
    }
    struct Case {
        const char *name;
        QStringList arguments;
        int exitCode;
        QString err; // the first line of standard error
        // Set for cases built on local paths, which say nothing about a server store and are
        // skipped there.
        bool directoryOnly = false;
    };
    // Shared by most cases and never created beforehand, so the checks after the loop can tell
    // whether a failing run made anything.
    const QString dir = TestLocation::onServer() ? newLocation() : path(QStringLiteral("d"));
    const QString masterOpt = QStringLiteral("--master-password");
    // The codes follow how far a run gets: leaving out --dir gives 2, while --dir with an empty
    // value gives 1. The file "x" in the "password twice" case does not exist, so the clash must
    // be reported before any attempt to read it. The too long password has 32 characters, one over
    // the limit of 31.
    const Case cases[] = {
        { "missing master password",
            { QStringLiteral("--dir"), dir, QStringLiteral("--password"), QStringLiteral("pw") }, 2,
            QStringLiteral("Falta --master-password/Missing --master-password.") },
        { "missing directory option",
            { QStringLiteral("--password"), QStringLiteral("pw"), masterOpt, QStringLiteral("Bq7#xLm2p") },
            2, QStringLiteral("Falta --dir/Missing --dir.") },
        { "password twice",
            { QStringLiteral("--dir"), dir, QStringLiteral("--password"), QStringLiteral("pw"),
                QStringLiteral("--password-file"), path(QStringLiteral("x")), masterOpt,
                QStringLiteral("Bq7#xLm2p") },
            2,
            QStringLiteral("Use --password ou --password-file, não os dois/Use --password or "
                           "--password-file, not both.") },
        { "unreadable password file",
            { QStringLiteral("--dir"), dir, QStringLiteral("--password-file"),
                path(QStringLiteral("none")), masterOpt, QStringLiteral("Bq7#xLm2p") },
            2,
            QStringLiteral("Não foi possível ler %1/Cannot read %1.")
                .arg(path(QStringLiteral("none"))) },
        { "unknown option", { QStringLiteral("--dir"), dir, QStringLiteral("--bogus") }, 2,
            QString() },
        { "empty directory",
            { QStringLiteral("--dir"), QString(), QStringLiteral("--password"),
                QStringLiteral("pw"), masterOpt, QStringLiteral("Bq7#xLm2p") },
            1, QStringLiteral("Falta diretório/Missing Directory.") },
        { "blank password",
            { QStringLiteral("--dir"), dir, QStringLiteral("--password"), QStringLiteral("  "),
                masterOpt, QStringLiteral("Bq7#xLm2p") },
            1, QStringLiteral("Falta Password/Missing Password.") },
        { "table password too long",
            { QStringLiteral("--dir"), dir, QStringLiteral("--password"),
                QString(32, QLatin1Char('p')), masterOpt, QStringLiteral("Bq7#xLm2p") },
            1,
            QStringLiteral(
                "Password para tabela muito longa: no máximo 31 caracteres/Password too long.") },
        { "directory cannot be made",
            { QStringLiteral("--dir"), path(QStringLiteral("blocker/sub")),
                QStringLiteral("--password"), QStringLiteral("pw"), masterOpt,
                QStringLiteral("Bq7#xLm2p") },
            1,
            QStringLiteral("Não foi possível criar o diretório %1/Cannot create the directory.")
                .arg(path(QStringLiteral("blocker/sub"))),
            true },
        { "a store that cannot be opened, in the program's words",
            { QStringLiteral("--dir"), path(QStringLiteral("foreign")),
                QStringLiteral("--password"), QStringLiteral("pw"), masterOpt,
                QStringLiteral("Bq7#xLm2p") },
            1,
            QStringLiteral("Não foi possível abrir as tabelas em %1/Cannot open the tables in %1.")
                .arg(path(QStringLiteral("foreign"))),
            true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.directoryOnly && TestLocation::onServer())
            continue;
        const Result r = ostrelsetup(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_FALSE(r.out.contains(Success));
        EXPECT_FALSE(r.err.isEmpty());
        // The unknown option case has no fixed text; for it, any output on standard error will do.
        if (!c.err.isEmpty()) {
            // Only the first line is compared, so the program may print more after the message.
            EXPECT_EQ(r.err.section(QLatin1Char('\n'), 0, 0), c.err);
        }
    }
    // Covers all the cases that named dir: for a local path the directory itself must not have
    // appeared, and for a server location the store check below is the one that tells.
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_FALSE(hasStore(dir, QStringLiteral("pw")));
}

TEST_F(CommandLineTest, ServerUriHoldingAPasswordIsRefusedWithoutShowingIt)
{
    if (!TestLocation::onServer())
        GTEST_SKIP() << "a server location";
    const QString dir = newLocation();
    const QString secret = QStringLiteral("Hush7secret");
    // Turns user@host into user:secret@host. The change is made on a copy, because replace() works
    // in place and the checks below need the URI without the password.
    const QString withSecret = QString(dir).replace(
        QLatin1Char('@'), QLatin1Char(':') + secret + QLatin1Char('@'));
    const Result r = ostrelsetup({ QStringLiteral("--dir"), withSecret,
        QStringLiteral("--password"), QStringLiteral("pw"), QStringLiteral("--master-password"),
        QStringLiteral("Bq7#xLm2p") });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.out.contains(Success));
    // The message must still name the location, but in the form without the password.
    EXPECT_TRUE(r.err.contains(dir)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("the URI holds a password"))) << r.err.toStdString();
    // Both streams are searched, since a secret printed on either could end up in a script's log.
    EXPECT_FALSE((r.out + r.err).contains(secret));
    EXPECT_FALSE(hasStore(dir, QStringLiteral("pw")));
}

TEST_F(CommandLineTest, HelpExitsZero)
{
    // Help has to work on its own, without the options that a setup run requires.
    const Result r = ostrelsetup({ QStringLiteral("--help") });
    EXPECT_EQ(r.exitCode, 0);
    for (const char *option : { "--dir", "--password-file", "--master-password", "--old-password" })
        EXPECT_TRUE(r.out.contains(QLatin1String(option))) << option;
    // --dir takes a server's URI as well as a directory.
    const QString dirLine = r.out.mid(r.out.indexOf(QStringLiteral("--dir")));
    // Looks only at the text from the first "--dir" to the end of that line. A help text that
    // mentions --dir earlier, or wraps the URI onto the next line, would fail here.
    EXPECT_TRUE(dirLine.left(dirLine.indexOf(QLatin1Char('\n'))).contains(QStringLiteral("postgresql://")))
        << r.out.toStdString();
}

} // namespace
