#ifndef OSTREL_DB_ERRORS_H
#define OSTREL_DB_ERRORS_H

#include "platform/exception.h"

#include <QList>

namespace odb {

/// Codes of the first entry of an EDBEngineError that callers test.
enum ErrorCode {
    KeyViolation = 0x2601,    ///< a stored row repeats a primary key
    TableExists = 0x3301,     ///< creating a table that is already there
    CannotOpenStore = 0x2108, ///< missing, foreign, damaged or locked store
    NotFound = 0x2101,        ///< unknown table, field, database or alias
    InvalidRequest = 0x2102,  ///< an operation the table's state forbids
    StoreFailure = 0x2103,    ///< any other failure of the store
    PasswordTooLong = 0x2104, ///< table password beyond MaxPasswordLength
    ConnectionLost = 0x2109,  ///< the server store's connection broke
};

/// Longest table password (in characters) the store accepts.
constexpr int MaxPasswordLength = 31;

/// The one family of table-engine errors. The list holds at least one entry;
/// the first one says what went wrong, later ones add detail.
class EDBEngineError : public Exception
{
public:
    /// One (code, message) of an error.
    struct Entry {
        /// The code (see ErrorCode).
        int code;
        /// The message.
        QString message;
    };

    /// An error with one entry.
    EDBEngineError(int code, const QString &message)
        : Exception(message), m_errors{{code, message}} {}

    /// The code of the first entry.
    int errorCode() const { return m_errors.first().code; }
    /// Every entry, the first one first.
    const QList<Entry> &errors() const { return m_errors; }
    /// Adds an entry of detail.
    void append(int code, const QString &message) { m_errors.append({code, message}); }

private:
    QList<Entry> m_errors;
};

} // namespace odb

#endif
