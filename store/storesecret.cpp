/*
 * Hands out a named key from the secrets table and creates it on first request. key() reads first
 * and starts a write only when the read gives nothing; the table holds the key as hexadecimal
 * text, which read() turns back into bytes.
 */
#include "store/storesecret.h"

#include "platform/db/store.h"
#include "store/securitytables.h"

#include <QRandomGenerator>

namespace StoreSecret {

namespace {

    QString sql(const char *text) { return QString::fromLatin1(text).arg(SecurityTables::secretsTable()); }

    QByteArray read(odb::Store &store, const QString &name)
    {
        odb::Statement st(store, sql("SELECT SECRET FROM %1 WHERE NAME = ?1"));
        st.bindAll({ name });
        return st.step() ? QByteArray::fromHex(st.raw(0).toString().toLatin1()) : QByteArray();
    }

    QByteArray randomKey()
    {
        QByteArray bytes(32, Qt::Uninitialized);
        // fillRange() counts 32-bit words, not bytes: 32 bytes are 8 words.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
            bytes.size() / int(sizeof(quint32)));
        return bytes;
    }

} // namespace

QByteArray key(odb::Store &store, const QString &name)
{
    QByteArray value = read(store, name);
    if (!value.isEmpty())
        return value;
    // Whoever inserts first wins; the others read the winner's key.
    store.write([&] {
        odb::Statement st(store, sql("INSERT INTO %1 (NAME, SECRET) SELECT ?1, ?2"
                                     " WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE NAME = ?1)"));
        st.bindAll({ name, QString::fromLatin1(randomKey().toHex()) });
        st.step();
        // Read back instead of returning the bytes made above: if the row already existed, the
        // insert added nothing and those bytes were never stored.
        value = read(store, name);
    });
    return value;
}

} // namespace StoreSecret
