// The server store refuses a server that lets its role in without asking
// for the password: there the table password would protect nothing. Runs
// its own throwaway cluster (a socket in a temporary folder, no TCP port),
// so it needs the server's programs but not the test run's server.
#include "platform/db/errors.h"
#include "platform/db/postgresstore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString ServerPrograms = QStringLiteral("/usr/lib/postgresql/15/bin");
const QString Administrator = QStringLiteral("ostrel_admin");
const QString StoreRole = QStringLiteral("ostrel_store");
const QString Password = QStringLiteral("Segredo-1");

// A cluster of its own, stopped and removed with the object. The server
// refuses to run as root, so under root its files belong to the
// "postgres" account and its programs run as that account.
class ThrowawayCluster
{
public:
    ThrowawayCluster()
    {
        m_dir.setAutoRemove(true);
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        if (geteuid() == 0) {
            const passwd *owner = getpwnam("postgres");
            if (!owner || chown(QFile::encodeName(m_dir.path()).constData(), owner->pw_uid, owner->pw_gid) != 0) {
                m_error = QStringLiteral("running as root without a \"postgres\" account to own the cluster");
                return;
            }
            m_runAs = QStringLiteral("postgres");
        }
        if (!run(QStringLiteral("initdb"), {"-D", data(), "-U", Administrator, "--no-sync", "-A", "trust"}))
            return;
        QFile conf(data() + QStringLiteral("/postgresql.conf"));
        if (!conf.open(QIODevice::Append)) {
            m_error = QStringLiteral("cannot write postgresql.conf");
            return;
        }
        conf.write(QStringLiteral("listen_addresses = ''\nunix_socket_directories = '%1'\nport = 5432\n"
                                  "fsync = off\n")
                       .arg(m_dir.path())
                       .toUtf8());
        conf.close();
        if (!setStoreRoleMethod(QStringLiteral("scram-sha-256"), false))
            return;
        m_started = run(QStringLiteral("pg_ctl"), {"-D", data(), "-l", m_dir.filePath("log"), "-w", "start"});
    }

    ~ThrowawayCluster()
    {
        if (m_started)
            run(QStringLiteral("pg_ctl"), {"-D", data(), "-m", "immediate", "-w", "stop"});
    }

    // Why the cluster is not there; empty when it is.
    QString error() const { return m_error; }

    // The location of a store in the role's schema on this cluster.
    QString uri(const QString &role) const
    {
        return QStringLiteral("postgresql://%1@%2:5432/postgres")
            .arg(role, QString::fromLatin1(QUrl::toPercentEncoding(m_dir.path())));
    }

    // Runs sql as the cluster's administrator.
    bool administer(const QByteArray &sql)
    {
        const QByteArray info = QStringLiteral("host=%1 port=5432 dbname=postgres user=%2")
                                    .arg(m_dir.path(), Administrator)
                                    .toUtf8();
        PGconn *conn = PQconnectdb(info.constData());
        PGresult *result = PQexec(conn, sql.constData());
        const ExecStatusType status = PQresultStatus(result);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!ok)
            m_error = QString::fromUtf8(PQerrorMessage(conn));
        PQclear(result);
        PQfinish(conn);
        return ok;
    }

    // Rewrites pg_hba.conf so that the store's role logs in by method (the
    // administrator always by trust), and makes a running server read it.
    bool setStoreRoleMethod(const QString &method, bool reload = true)
    {
        QFile hba(data() + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = QStringLiteral("cannot write pg_hba.conf");
            return false;
        }
        hba.write(QStringLiteral("local all %1 trust\nlocal all %2 %3\n")
                      .arg(Administrator, StoreRole, method)
                      .toUtf8());
        hba.close();
        return !reload || administer("SELECT pg_reload_conf()");
    }

private:
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }

    bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        const QString path = ServerPrograms + QLatin1Char('/') + program;
        if (m_runAs.isEmpty())
            process.start(path, arguments);
        else
            process.start(QStringLiteral("runuser"), QStringList{"-u", m_runAs, "--", path} + arguments);
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            m_error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll());
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/ostrel-pg-XXXXXX")};
    QString m_runAs;
    QString m_error;
    bool m_started = false;
};

// The message of the error opening or creating throws, or "" when it
// did not throw.
QString openingError(const std::function<void()> &opening)
{
    try {
        opening();
    } catch (const odb::EDBEngineError &error) {
        EXPECT_EQ(error.errorCode(), odb::CannotOpenStore) << qPrintable(error.message());
        return error.message();
    }
    return QString();
}

TEST(PostgresStoreAuthentication, AServerThatDoesNotAskForThePasswordIsRefused)
{
    if (!QFile::exists(ServerPrograms + QStringLiteral("/initdb")))
        GTEST_SKIP() << "the PostgreSQL 15 server programs are not installed in "
                     << qPrintable(ServerPrograms);
    ThrowawayCluster cluster;
    ASSERT_TRUE(cluster.error().isEmpty()) << qPrintable(cluster.error());
    ASSERT_TRUE(cluster.administer("CREATE ROLE " + StoreRole.toUtf8() + " LOGIN PASSWORD '" + Password.toUtf8()
                                   + "'; CREATE SCHEMA " + StoreRole.toUtf8() + " AUTHORIZATION "
                                   + StoreRole.toUtf8()))
        << qPrintable(cluster.error());
    const QString uri = cluster.uri(StoreRole);

    // Given a store made while the server asks for the password,
    ASSERT_NO_THROW(odb::PostgresStore::create(uri, Password));
    std::unique_ptr<odb::Store> before;
    ASSERT_NO_THROW(before = odb::PostgresStore::open(uri, {Password}));
    EXPECT_FALSE(openingError([&] { odb::PostgresStore::open(uri, {QStringLiteral("wrong")}); }).isEmpty());

    // when pg_hba.conf trusts the role, no password opens it (the right one
    // neither), and no store can be made there.
    ASSERT_TRUE(cluster.setStoreRoleMethod(QStringLiteral("trust"))) << qPrintable(cluster.error());
    const struct {
        const char *name;
        std::function<void()> opening;
    } cases[] = {
        {"the right password", [&] { odb::PostgresStore::open(uri, {Password}); }},
        {"a wrong password", [&] { odb::PostgresStore::open(uri, {QStringLiteral("wrong")}); }},
        {"a new store", [&] { odb::PostgresStore::create(uri, QStringLiteral("other")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = openingError(c.opening);
        EXPECT_TRUE(message.contains(QLatin1String("pg_hba.conf")) && message.contains(QLatin1String("trust")))
            << qPrintable(message);
        EXPECT_FALSE(message.contains(Password) || message.contains(QLatin1String("wrong")));
    }

    // A store opened before the change does not reconnect past it.
    ASSERT_TRUE(cluster.administer("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '"
                                   + StoreRole.toUtf8() + "'"))
        << qPrintable(cluster.error());
    QString last;
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            before->checkIntegrity();
            ADD_FAILURE() << "attempt " << attempt << " reached the store";
        } catch (const odb::EDBEngineError &error) {
            last = error.message();
        }
    }
    EXPECT_TRUE(last.contains(QLatin1String("pg_hba.conf"))) << qPrintable(last);
}

} // namespace
