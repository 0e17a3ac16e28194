// A host with its own SQLite data (Qt's QSQLITE driver, the system's
// libsqlite3) that logs in on an Ostrel store in the same process:
//   ostrelsqlitehost host-first|store-first <store-dir> <table-pwd-file>
//                    <master-pwd-file> <host-db>
// Each side runs, then the other, then the first again. Any failure, and
// any message the component shows, ends the run non-zero.
#include "component/ostrel.h"
#include "component/user.h"
#include "platform/dialogs/dialogservice.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// Ends the process at once through _Exit, so no destructor or exit handler runs and no catch block
// can intercept it. _Exit need not flush streams, hence the explicit fflush. Being noreturn, it
// also lets the overrides below do without a return value.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "sqlite host: %s\n", qPrintable(what));
    std::fflush(stderr);
    std::_Exit(1);
}

// Every message the component would show is a failure here.
class FailingDialogs : public DialogService
{
public:
    MessageButton messageBox(MessageKind, const QString &text, MessageButtons) override
    {
        fail(QStringLiteral("message shown: ") + text);
    }
    bool inputBox(const QString &, const QString &prompt, QString &, bool) override
    {
        fail(QStringLiteral("input box shown: ") + prompt);
    }
    // Answers like a cancelled choice and does not end the run, unlike the message, input and
    // exception overrides.
    bool selectDirectory(const QString &, QString &) override { return false; }
    void showException(const std::exception &error) override
    {
        fail(QStringLiteral("error shown: ") + QString::fromUtf8(error.what()));
    }
    void setBusy(bool) override {}
};

// Trimming drops a final newline, but also any blanks around the secret itself. An empty file
// gives an empty string; only a file that cannot be opened is a failure here.
QString readSecret(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + file.fileName());
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Flattens a result to one string, columns joined by ':' and rows by ',', so the rows (10, 1) and
// (20, 2) come back as 10:1,20:2. A statement without a result set gives an empty string.
QString run(QSqlQuery &query, const QString &sql)
{
    if (!query.exec(sql))
        fail(sql + QStringLiteral(": ") + query.lastError().text());
    QStringList rows;
    // Stepping past the last row also completes the statement, which is when SQLite commits an
    // INSERT with RETURNING outside a transaction.
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << query.value(i).toString();
        rows << values.join(QLatin1Char(':'));
    }
    return rows.join(QLatin1Char(','));
}

void expect(const QString &what, const QString &got, const QString &wanted)
{
    if (got != wanted)
        fail(QStringLiteral("%1: got \"%2\", wanted \"%3\"").arg(what, got, wanted));
}

// The host's own data: syntax SQLite 3.15 does not know (window functions
// came with 3.25, RETURNING with 3.35).
void hostQueries(const QString &path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("host"));
        db.setDatabaseName(path);
        if (!db.open())
            fail(QStringLiteral("host database: ") + db.lastError().text());
        QSqlQuery query(db);
        // One run may call this twice on the same file, so the table is rebuilt to make the
        // results below hold each time.
        run(query, QStringLiteral("DROP TABLE IF EXISTS t"));
        run(query, QStringLiteral("CREATE TABLE t (x INTEGER)"));
        run(query, QStringLiteral("INSERT INTO t (x) VALUES (30), (10), (20)"));
        expect(QStringLiteral("window function"),
               run(query, QStringLiteral("SELECT x, row_number() OVER (ORDER BY x) FROM t")),
               QStringLiteral("10:1,20:2,30:3"));
        // The new row holds 40, so RETURNING gives 40 * 2 = 80; the count after it, 3 + 1 = 4,
        // shows that the row was stored as well.
        expect(QStringLiteral("RETURNING"),
               run(query, QStringLiteral("INSERT INTO t (x) VALUES (40) RETURNING x * 2")),
               QStringLiteral("80"));
        expect(QStringLiteral("rows after RETURNING"),
               run(query, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("4"));
        std::printf("host SQLite %s: window function and RETURNING ran\n",
                    qPrintable(run(query, QStringLiteral("SELECT sqlite_version()"))));
    }
    // Must stay after the inner block: Qt wants the QSqlDatabase and QSqlQuery objects gone before
    // their connection is removed. Removal also frees the name for the next call.
    QSqlDatabase::removeDatabase(QStringLiteral("host"));
}

// The store: a login as the superuser through the host's own login handler.
void storeLogin(QMainWindow &form, const QString &dir, const QString &tablePassword,
                const QString &masterPassword)
{
    TOstrel security(&form);
    security.setObjectName(QStringLiteral("Ostrel1"));
    security.SetMenu(form.menuBar());
    // Supplies the credentials in place of a person, through the reference parameters. Capturing
    // by reference holds because the component is destroyed before this function returns.
    security.SetOnLogin([&](QString &name, QString &password, int &result) {
        name = QStringLiteral("master");
        password = masterPassword;
        result = mrOk;
    });
    try {
        security.SetDatabaseName(QStringLiteral("dbHost"));
        security.SetDatabaseDir(dir);
        // Has to come before FinishLoading, which throws when the component has no password. This
        // is the table password; the master user's own goes through the handler above.
        security.SetPassword(tablePassword);
        security.FinishLoading();
        if (!security.Login())
            fail(QStringLiteral("login refused"));
    } catch (const std::exception &error) {
        fail(QStringLiteral("login: ") + QString::fromUtf8(error.what()));
    }
    if (!security.User() || security.User()->UserName != QLatin1String("master"))
        fail(QStringLiteral("logged in as someone else"));
    std::printf("store: logged in as master\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6)
        fail(QStringLiteral("usage: host-first|store-first STORE TABLE-PWD-FILE "
                            "MASTER-PWD-FILE HOST-DB"));
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line out before a failure
    QApplication app(argc, argv);
    setDialogService(std::make_unique<FailingDialogs>());
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        fail(QStringLiteral("Qt's QSQLITE driver is not installed"));

    const QString order = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const QString tablePassword = readSecret(argv[3]);
    const QString masterPassword = readSecret(argv[4]);
    const QString hostDb = QString::fromLocal8Bit(argv[5]);

    QMainWindow form;
    auto *bar = new QMenuBar(&form);
    bar->setObjectName(QStringLiteral("MainMenu"));
    bar->addMenu(QStringLiteral("Arquivo"))->setObjectName(QStringLiteral("mnuArquivo"));
    form.setMenuBar(bar);

    // Each call builds its side anew, so in host-first the third step reopens the host database
    // after the store was used, and in store-first it logs in with a new component after Qt's
    // driver has run.
    auto host = [&] { hostQueries(hostDb); };
    auto store = [&] { storeLogin(form, dir, tablePassword, masterPassword); };
    if (order == QLatin1String("host-first")) {
        host();
        store();
        host();
    } else if (order == QLatin1String("store-first")) {
        store();
        host();
        store();
    } else {
        fail(QStringLiteral("unknown order ") + order);
    }
    return 0;
}
