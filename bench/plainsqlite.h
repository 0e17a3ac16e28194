#ifndef OSTREL_BENCH_PLAINSQLITE_H
#define OSTREL_BENCH_PLAINSQLITE_H

#include <QByteArray>
#include <QString>
#include <sqlite3.h>
#include <vector>

namespace bench {

// A raw SQLCipher connection to a store, for the plain-SQL side of a
// figure: opened and keyed as the engine opens it, with the statements it
// prepared finalized when it closes. Throws std::runtime_error with
// SQLite's message on failure.
class PlainSqlite
{
public:
    // The store ostrel.db in dir, keyed with the (scrambled) table password.
    PlainSqlite(const QString &dir, const QString &password);
    ~PlainSqlite();
    PlainSqlite(const PlainSqlite &) = delete;
    PlainSqlite &operator=(const PlainSqlite &) = delete;

    void exec(const char *sql);
    // Prepared once; finalized with the connection.
    sqlite3_stmt *prepare(const char *sql);
    // Steps a statement that returns no rows, then resets it.
    void run(sqlite3_stmt *stmt);
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_stmts;
};

void bindText(sqlite3_stmt *stmt, int index, const QString &text);
void bindText(sqlite3_stmt *stmt, int index, const QByteArray &utf8);
QString columnText(sqlite3_stmt *stmt, int column);

} // namespace bench

#endif
