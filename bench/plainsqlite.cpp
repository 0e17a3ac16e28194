/*
 * Opens an existing encrypted store and keeps every statement it prepares until the connection
 * closes. Callers bind, step and reset those statements but must not finalize them, since the
 * destructor does.
 */
#include "plainsqlite.h"

#include <QFile>
#include <stdexcept>

namespace bench {

PlainSqlite::PlainSqlite(const QString &dir, const QString &password)
{
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/ostrel.db"));
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, and the destructor does not run when the
        // constructor throws.
        sqlite3_close_v2(m_db);
        throw std::runtime_error("cannot open the store");
    }
    // The engine keys with the password's characters as bytes.
    QByteArray key;
    // One byte per UTF-16 unit, not UTF-8: U+00E9 gives the single byte E9.
    for (QChar c : password)
        key.append(char(c.unicode() & 0xFF));
    sqlite3_key(m_db, key.constData(), key.size());
    sqlite3_busy_timeout(m_db, 5000);
    // Setting the key does not test it; this first read does, so a wrong password throws here.
    exec("SELECT count(*) FROM sqlite_master");
}

PlainSqlite::~PlainSqlite()
{
    for (sqlite3_stmt *s : m_stmts)
        sqlite3_finalize(s);
    sqlite3_close_v2(m_db);
}

void PlainSqlite::exec(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
}

sqlite3_stmt *PlainSqlite::prepare(const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    m_stmts.push_back(stmt);
    return stmt;
}

void PlainSqlite::run(sqlite3_stmt *stmt)
{
    // A statement that yields a row throws too, so this suits writes. The reset keeps the
    // bindings.
    if (sqlite3_step(stmt) != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    sqlite3_reset(stmt);
}

void bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    bindText(stmt, index, text.toUtf8());
}

void bindText(sqlite3_stmt *stmt, int index, const QByteArray &utf8)
{
    // SQLite copies the bytes, as the QString overload passes a temporary that is gone before the
    // step.
    sqlite3_bind_text(stmt, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

// SQL NULL comes back as a null QString.
QString columnText(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

} // namespace bench
