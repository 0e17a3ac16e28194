#ifndef OSTREL_BENCH_PGPLAIN_H
#define OSTREL_BENCH_PGPLAIN_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <initializer_list>
#include <libpq-fe.h>
#include <memory>

// The server figures' plain side: one libpq connection to a store's schema,
// named prepared statements and text results, as an application speaking
// libpq directly would use them.
namespace bench {

// A server is reachable: the PG* variables name one (as inside
// pg_virtualenv). The server figures register only then.
bool serverReachable();

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, ResultDeleter>;

class PgPlain
{
public:
    // uri names the database and the schema (the store's location); the
    // password is the store's table password.
    PgPlain(const QString &uri, const QString &password);
    ~PgPlain();
    PgPlain(const PgPlain &) = delete;
    PgPlain &operator=(const PgPlain &) = delete;

    // Runs a statement without parameters; throws on an error.
    void exec(const QByteArray &sql);
    // Prepares a named statement once per connection; preparing a name
    // again is a no-op, so each figure may prepare what it uses.
    void prepare(const QByteArray &name, const QByteArray &sql);
    PgResult run(const QByteArray &name, std::initializer_list<QByteArray> params);

    static QString text(const PgResult &r, int row, int column);
    static int integer(const PgResult &r, int row, int column);

private:
    PGconn *m_conn = nullptr;
    QList<QByteArray> m_prepared;
};

} // namespace bench

#endif
