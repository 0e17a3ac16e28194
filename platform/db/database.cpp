/*
 * Ties a session alias to one store that is opened lazily: open() only registers the name, and the
 * store is opened or created by the first call that needs it. m_store is the shared state, null
 * until then and after close(), and transactions, setup calls and index upkeep work on it. Setup
 * calls check their descriptors first, then change layouts inside a transaction that is rolled
 * back on an exception. Tables attach themselves to m_tables, so that close() can shut them before
 * the store goes and restructuring can refuse a table still in use.
 */
#include "platform/db/database.h"

#include "platform/db/errors.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "platform/db/table.h"

#include <QDir>
#include <QFileInfo>

namespace odb {

Database::Database(QObject *parent) : QObject(parent) {}

Database::~Database()
{
    close();
    Session::instance().unregisterDatabase(this);
}

void Database::setDatabaseName(const QString &name)
{
    if (m_connected && name != m_name)
        throw EDBEngineError(InvalidRequest,
                             QStringLiteral("Cannot rename the connected database %1").arg(m_name));
    m_name = name;
}

void Database::setParams(const QStringList &params)
{
    // The whole list is compared, so a change to an entry other than PATH closes the store too.
    // close() also takes the alias out of the session, and open() must be called again to register
    // it.
    if (m_store && params != m_params) {
        // A new directory means another store file.
        close();
    }
    m_params = params;
}

QString Database::param(const QString &name) const
{
    // The '=' belongs to the prefix, so PATH does not match an entry "PATHS=x". The first match
    // wins and the rest is kept whole: "path=a=b" gives "a=b".
    const QString prefix = name + QLatin1Char('=');
    for (const QString &entry : m_params) {
        if (entry.startsWith(prefix, Qt::CaseInsensitive))
            return entry.mid(prefix.size());
    }
    return QString();
}

void Database::open()
{
    if (m_connected)
        return;
    if (m_name.isEmpty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("A database needs a name to connect"));
    // The name is tested before anything is registered, so a refused open() leaves this object
    // unconnected and the other database's alias untouched.
    Database *other = Session::instance().findDatabase(m_name);
    if (other && other != this)
        throw EDBEngineError(InvalidRequest,
                             QStringLiteral("A database named %1 is already connected").arg(m_name));
    Session::instance().registerDatabase(this);
    m_connected = true;
}

void Database::close()
{
    // Closing a table may post a pending edit, which needs the store.
    const QList<Table *> tables = m_tables;
    // The loop walks a copy, since detachTable() edits m_tables. An exception is caught per table,
    // so one failing table does not keep the others, or the store, from being closed.
    for (Table *table : tables) {
        try {
            table->close();
        } catch (...) {
            // A pending edit that cannot be stored is abandoned with its table.
            table->forceClose();
        }
    }
    m_tables.clear();
    m_store.reset();
    if (m_connected) {
        Session::instance().unregisterDatabase(this);
        m_connected = false;
    }
}

QString Database::directory() const
{
    return param(QStringLiteral("PATH"));
}

bool Database::hasStore() const
{
    // An open store answers without looking at the location again.
    return m_store || Store::exists(directory(), storePasswords(QString()));
}

bool Database::hasOpenStore() const
{
    return m_store != nullptr;
}

Store &Database::store()
{
    return openStore(QString());
}

QStringList Database::storePasswords(const QString &extraPassword) const
{
    // The extra password goes in front unless the session has it already, and then the order
    // stays. With a session holding [a, b], extra c gives [c, a, b] and extra b gives [a, b].
    QStringList passwords = Session::instance().passwords();
    if (!extraPassword.isEmpty() && !passwords.contains(extraPassword))
        passwords.prepend(extraPassword);
    return passwords;
}

Store &Database::openStore(const QString &extraPassword)
{
    // A store that is already open is returned as it is and extraPassword is ignored. When
    // Store::open() throws, m_store stays null and the next call tries again.
    if (!m_store)
        m_store = Store::open(directory(), storePasswords(extraPassword));
    return *m_store;
}

void Database::attachTable(Table *table)
{
    if (!m_tables.contains(table))
        m_tables.append(table);
}

void Database::detachTable(Table *table)
{
    m_tables.removeAll(table);
}

void Database::startTransaction()
{
    Store &s = store();
    s.begin(true);
    // begin() has already opened a level, so a write lock that cannot be had must undo it.
    // Otherwise inTransaction() would stay true after a failed start.
    try {
        s.takeWriteLock();
    } catch (...) {
        s.rollback();
        throw;
    }
}

void Database::commit()
{
    Store &s = store();
    // A failed commit rolls its own level back before the error goes on. The caller must not call
    // rollback() for it again, as in a nested transaction that would undo the enclosing level.
    try {
        s.commit();
    } catch (...) {
        s.rollback();
        throw;
    }
}

void Database::rollback()
{
    // Without an open store there is nothing to undo, and a rollback must not open one.
    if (m_store)
        m_store->rollback();
}

bool Database::inTransaction() const
{
    return m_store && m_store->depth() > 0;
}

static QString baseName(const QString &fileName)
{
    // Directory and last suffix are dropped, so "data/users.dat" and "users.db" both name the
    // table "users".
    return QFileInfo(fileName).completeBaseName();
}

static void checkDescriptor(const TableDescriptor &descriptor)
{
    if (baseName(descriptor.fileName).isEmpty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("A table needs a file name"));
    if (descriptor.fields.isEmpty())
        throw EDBEngineError(InvalidRequest,
                             QStringLiteral("Table %1 needs at least one field").arg(descriptor.fileName));
    // Names already met, compared without case: "Id" followed by "ID" is refused as a duplicate.
    // The key check below uses the finished list, so a key may be spelled in another case than its
    // field.
    QStringList seen;
    for (const FieldDescriptor &field : descriptor.fields) {
        if (field.name.isEmpty() || seen.contains(field.name, Qt::CaseInsensitive))
            throw EDBEngineError(InvalidRequest,
                                 QStringLiteral("Table %1: field names must be given and distinct")
                                     .arg(descriptor.fileName));
        if (field.type == FieldType::String && field.size <= 0)
            throw EDBEngineError(InvalidRequest,
                                 QStringLiteral("Table %1: text field %2 needs a size")
                                     .arg(descriptor.fileName, field.name));
        seen.append(field.name);
    }
    for (const QString &key : descriptor.primaryKey) {
        if (!seen.contains(key, Qt::CaseInsensitive))
            throw EDBEngineError(InvalidRequest,
                                 QStringLiteral("Table %1: key field %2 is not a field")
                                     .arg(descriptor.fileName, key));
    }
    Store::checkPasswordLength(descriptor.masterPassword);
}

void Database::createTable(const TableDescriptor &descriptor)
{
    checkDescriptor(descriptor);
    const QString name = baseName(descriptor.fileName);
    // The descriptor's password serves both ways: as the key of a new store, or as one more
    // candidate for opening an existing one.
    if (!m_store) {
        if (!Store::exists(directory(), storePasswords(descriptor.masterPassword)))
            m_store = Store::create(directory(), descriptor.masterPassword);
        else
            openStore(descriptor.masterPassword);
    }
    Store &s = *m_store;
    s.begin(true);
    try {
        // This test runs inside the transaction, so an existing table leaves through the same
        // rollback as a layout that fails.
        if (s.hasTable(name))
            throw EDBEngineError(TableExists, QStringLiteral("Table %1 already exists in \"%2\"")
                                                  .arg(descriptor.fileName, QDir::toNativeSeparators(directory())));
        s.createLayout(name, descriptor);
        s.commit();
    } catch (...) {
        s.rollback();
        // Schemas read during the transaction may describe a layout that was just undone.
        s.forgetSchemas();
        throw;
    }
    s.forgetSchemas();
}

void Database::checkNotOpen(const TableDescriptor &descriptor) const
{
    // Only tables bound to this object are seen. Base names are compared without case, so an open
    // "Users.dat" blocks a descriptor for "users.db".
    for (Table *table : m_tables) {
        if (table->isOpen() && QFileInfo(table->tableName()).completeBaseName().compare(
                                   baseName(descriptor.fileName), Qt::CaseInsensitive) == 0)
            throw EDBEngineError(InvalidRequest,
                                 QStringLiteral("Close table %1 before restructuring it").arg(descriptor.fileName));
    }
}

void Database::restructureTable(const TableDescriptor &descriptor)
{
    // The checks that need no store come first, so a bad request fails without opening one.
    checkDescriptor(descriptor);
    if (descriptor.masterPassword.isEmpty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("A store needs a table password"));
    checkNotOpen(descriptor);
    Store &s = store();
    s.schema(baseName(descriptor.fileName)); // NotFound before anything is checked or changed
    rebuild(s, {descriptor});
}

void Database::rebuildTables(const QVector<TableDescriptor> &descriptors)
{
    if (descriptors.isEmpty())
        return;
    // The first descriptor sets the password the others must match. Once the loop has passed, a
    // single test for an empty password covers them all.
    const QString password = descriptors.first().masterPassword;
    for (const TableDescriptor &descriptor : descriptors) {
        checkDescriptor(descriptor);
        if (descriptor.masterPassword != password)
            throw EDBEngineError(InvalidRequest, QStringLiteral("The tables of one store share one password"));
        checkNotOpen(descriptor);
    }
    if (password.isEmpty())
        throw EDBEngineError(InvalidRequest, QStringLiteral("A store needs a table password"));
    if (!m_store) {
        if (!Store::exists(directory(), storePasswords(password))) {
            // A new store: nothing to keep, check or rekey.
            m_store = Store::create(directory(), password);
            inOneTransaction(*m_store, descriptors);
            return;
        }
        // The new password is offered along with the session's, so the store opens whether it
        // still has an old password the session knows or already has the new one.
        openStore(password);
    }
    rebuild(*m_store, descriptors);
}

// Creates the missing tables and restructures the others in one
// transaction, so that a failure or a crash leaves the store as it was.
void Database::inOneTransaction(Store &s, const QVector<TableDescriptor> &descriptors)
{
    s.begin(true);
    try {
        for (const TableDescriptor &descriptor : descriptors) {
            const QString name = baseName(descriptor.fileName);
            if (s.hasTable(name))
                s.restructureLayout(name, descriptor);
            else
                s.createLayout(name, descriptor);
            // Dropped after each table, so the next one is not laid out from schemas read before
            // this change.
            s.forgetSchemas();
        }
        s.commit();
    } catch (...) {
        s.rollback();
        s.forgetSchemas();
        throw;
    }
    s.forgetSchemas();
}

void Database::rebuild(Store &s, const QVector<TableDescriptor> &descriptors)
{
    // A damaged store is refused before anything in it changes: rewriting
    // it would spread the damage or fail half way.
    s.checkIntegrity();
    // The layouts are committed here, before the password changes. An error from changePassword()
    // or compact() therefore does not bring the old layouts back.
    inOneTransaction(s, descriptors);
    // The key and the compaction each rewrite the whole file: once per
    // rebuild, after every table is done.
    s.changePassword(descriptors.first().masterPassword);
    s.compact();
}

void Database::addMissingLookupIndexes(const TableDescriptor &descriptor)
{
    // Returning here keeps a descriptor without lookup indexes from opening the store at all.
    if (descriptor.lookupIndexes.isEmpty())
        return;
    // Outside the try block on purpose of effect: a store that cannot be opened is still reported,
    // while EDBEngineErrors after this point are swallowed.
    Store &s = store();
    try {
        const QString table = s.schema(baseName(descriptor.fileName)).sqlName;
        // The gaps are collected first, so a store that has all its indexes never starts a write
        // transaction. The missing ones are then created together or not at all.
        QList<QStringList> missing;
        for (const QStringList &fields : descriptor.lookupIndexes) {
            if (!s.hasIndex(Store::lookupIndexName(table, fields)))
                missing.append(fields);
        }
        if (missing.isEmpty())
            return;
        s.begin(true);
        try {
            for (const QStringList &fields : missing)
                s.createLookupIndex(table, fields);
            s.commit();
        } catch (...) {
            s.rollback();
            throw;
        }
    } catch (const EDBEngineError &) {
        // Searches work without the index, only slower.
    }
}

} // namespace odb
