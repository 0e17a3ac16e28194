/*
 * Gives each test a place for its store: a temporary directory, or a role and schema of its own on
 * a PostgreSQL server, chosen from the environment. The constructor creates the pair through a
 * short administrator connection and builds the URI; the destructor opens another one to drop
 * them. m_role is empty in the directory case, which tells the destructor that there is nothing to
 * drop.
 */
#include "tests/support/testlocation.h"

#include <QCoreApplication>
#include <QStringList>
#include <libpq-fe.h>
#include <stdexcept>

namespace {

// The cluster's administrator, as the PG* variables name it.
PGconn *administrator()
{
    // An empty string makes libpq take its settings from the environment and its defaults. A
    // failed attempt still returns an object, which must be finished after its message is copied.
    PGconn *conn = PQconnectdb("");
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("TestLocation: cannot reach the test server: " + why);
    }
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    return conn;
}

// Accepts only commands without a result set; a SELECT would count as a failure here.
void run(PGconn *conn, const QByteArray &sql)
{
    PGresult *result = PQexec(conn, sql.constData());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    const std::string why = PQresultErrorMessage(result);
    PQclear(result);
    if (!ok)
        throw std::runtime_error("TestLocation: " + why);
}

// The returned text already includes its quotes. CREATE ROLE takes no bound parameters, so the
// password has to be written into the SQL.
QByteArray literal(PGconn *conn, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    char *escaped = PQescapeLiteral(conn, utf8.constData(), size_t(utf8.size()));
    const QByteArray out(escaped);
    PQfreemem(escaped);
    return out;
}

} // namespace

bool TestLocation::onServer()
{
    return !qEnvironmentVariableIsEmpty("OSTREL_TEST_SERVER");
}

bool TestLocation::serverMissing()
{
    return onServer() && qEnvironmentVariableIsEmpty("PGPORT");
}

TestLocation::TestLocation(const QString &password)
{
    // Made in the server run as well, because scratch() uses it there.
    m_dir = std::make_unique<QTemporaryDir>();
    if (!onServer() || serverMissing()) {
        if (m_dir->isValid())
            m_path = m_dir->path();
        return;
    }
    static int counter = 0;
    // Process id and counter keep names apart across processes and within one: process 4711 makes
    // ot_4711_1, then ot_4711_2.
    m_role = QStringLiteral("ot_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    PGconn *conn = administrator();
    try {
        run(conn, "CREATE ROLE " + m_role.toUtf8() + " LOGIN PASSWORD " + literal(conn, password));
        run(conn, "CREATE SCHEMA " + m_role.toUtf8() + " AUTHORIZATION " + m_role.toUtf8());
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    PQfinish(conn);
    const QString host = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
    m_path = QStringLiteral("postgresql://%1@%2:%3/%4")
                 .arg(m_role, host, qEnvironmentVariable("PGPORT"),
                      qEnvironmentVariable("PGDATABASE", QStringLiteral("postgres")));
}

TestLocation::~TestLocation()
{
    if (m_role.isEmpty())
        return;
    try {
        PGconn *conn = administrator();
        const QByteArray role = m_role.toUtf8();
        // Open sessions end first, as their locks could block the drop. The schema goes before the
        // role, since PostgreSQL refuses to drop a role that still owns objects.
        PQclear(PQexec(conn, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + role + "'"));
        PQclear(PQexec(conn, "DROP SCHEMA " + role + " CASCADE"));
        PQclear(PQexec(conn, "DROP ROLE " + role));
        PQfinish(conn);
    } catch (...) {
        // The throwaway cluster goes with the run anyway.
    }
}
