/*
 * Wraps libpq so that connection and preparation failures become exceptions and results free
 * themselves. A statement is prepared under a name, run by that name with text parameters, and its
 * cells are read back through the static helpers. The connection remembers which names it has
 * prepared.
 */
#include "pgplain.h"

#include <QList>
#include <stdexcept>
#include <vector>

namespace bench {

bool serverReachable()
{
    return !qEnvironmentVariableIsEmpty("PGPORT");
}

PgPlain::PgPlain(const QString &uri, const QString &password)
{
    const QByteArray u = uri.toUtf8();
    const QByteArray p = password.toUtf8();
    const char *keys[] = {"dbname", "password", nullptr};
    const char *values[] = {u.constData(), p.constData(), nullptr};
    // The last argument makes libpq expand dbname, so it may hold a whole connection URI; the
    // password, coming later, overrides one given there.
    m_conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(m_conn));
}

PgPlain::~PgPlain()
{
    PQfinish(m_conn);
}

void PgPlain::exec(const QByteArray &sql)
{
    PgResult r(PQexec(m_conn, sql.constData()));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(PQerrorMessage(m_conn));
}

void PgPlain::prepare(const QByteArray &name, const QByteArray &sql)
{
    // The first SQL stays in force for a name, even if a later call passes different text.
    if (m_prepared.contains(name))
        return;
    PgResult r(PQprepare(m_conn, name.constData(), sql.constData(), 0, nullptr));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error(PQerrorMessage(m_conn));
    m_prepared.append(name);
}

// A failed execution does not throw here; the error stays in the returned result.
PgResult PgPlain::run(const QByteArray &name, std::initializer_list<QByteArray> params)
{
    std::vector<const char *> values;
    for (const QByteArray &p : params)
        values.push_back(p.isNull() ? nullptr : p.constData());
    return PgResult(PQexecPrepared(m_conn, name.constData(), int(values.size()), values.data(), nullptr,
                                   nullptr, 0));
}

QString PgPlain::text(const PgResult &r, int row, int column)
{
    return QString::fromUtf8(PQgetvalue(r.get(), row, column), PQgetlength(r.get(), row, column));
}

// SQL NULL reads as 0, because libpq returns an empty string for it.
int PgPlain::integer(const PgResult &r, int row, int column)
{
    return QByteArray(PQgetvalue(r.get(), row, column)).toInt();
}

} // namespace bench
