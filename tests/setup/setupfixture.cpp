/*
 * Gives each setup test a scripted dialog service and helpers that read and write a store without
 * going through the setup code. The helpers take the plain table password and scramble it
 * themselves. Row helpers go through withTable(), which opens a throwaway database and table for
 * one callback; the others open odb::Store directly. SetUp() has to run first, since it installs
 * the scripted service that TearDown() takes away again.
 */
#include "tests/setup/setupfixture.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "store/securitytables.h"
#include "store/serverpassword.h"
#include "store/tabledefs.h"

#include <QDir>
#include <QFile>

namespace {

// A table finds its database by name, so each withTable() call needs a name of its own:
// SetupCheck1, SetupCheck2 and so on within one process.
QString uniqueName()
{
    static int counter = 0;
    return QStringLiteral("SetupCheck%1").arg(++counter);
}

// Runs fn on a table of the store of dir, opened with the plain password.
template <typename Fn>
void withTable(const QString &dir, const QString &plainPassword, const QString &file, Fn fn)
{
    // The database gets no password of its own, so the session must hold it before open(). It
    // stays there afterwards: a test that needs a session without it has to remove it.
    odb::Session::instance().addPassword(Scrambler::Scramble(plainPassword));
    const QString name = uniqueName();
    odb::Database db;
    db.setDatabaseName(name);
    db.setDriverName(QStringLiteral("STANDARD"));
    db.setParams({ QStringLiteral("PATH=") + dir });
    db.open();
    {
        // The inner block destroys the table before its database is closed.
        odb::Table table;
        table.setDatabaseName(name);
        table.setTableName(file);
        table.open();
        fn(table);
        table.close();
    }
    db.close();
}

} // namespace

void SetupFixture::SetUp()
{
    ASSERT_TRUE(temp.isValid());
    // The helpers below open stores with scrambled passwords, as the
    // setup program does; a server needs them unscrambled.
    ServerPassword::Install();
    auto service = std::make_unique<ScriptedDialogs>();
    // The raw pointer has to be taken before the move, which hands the object over; it is good
    // until TearDown() replaces the service.
    scripted = service.get();
    setDialogService(std::move(service));
}

void SetupFixture::TearDown()
{
    setDialogService(nullptr);
    scripted = nullptr;
}

QString SetupFixture::path(const QString &relative) const
{
    return QDir(temp.path()).filePath(relative);
}

QString SetupFixture::newLocation(const QString &plainPassword)
{
    m_locations.push_back(std::make_unique<TestLocation>(plainPassword));
    // EXPECT and not ASSERT, because an ASSERT returns without a value and this method returns a
    // string.
    EXPECT_TRUE(m_locations.back()->isValid());
    return m_locations.back()->path();
}

QString SetupFixture::storeFile(const QString &dir) { return odb::Store::filePath(dir); }

QByteArray SetupFixture::fileBytes(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool SetupFixture::opensWith(const QString &dir, const QString &plainPassword)
{
    // An engine error counts as not opening, whatever its cause; other exceptions reach the test.
    // The opened store is dropped at once.
    try {
        odb::Store::open(dir, { Scrambler::Scramble(plainPassword) });
        return true;
    } catch (const odb::EDBEngineError &) {
        return false;
    }
}

bool SetupFixture::hasStore(const QString &dir, const QString &plainPassword)
{
    return odb::Store::exists(dir, { Scrambler::Scramble(plainPassword) });
}

QStringList SetupFixture::tables(const QString &dir, const QString &plainPassword)
{
    QStringList found;
    std::unique_ptr<odb::Store> store
        = odb::Store::open(dir, { Scrambler::Scramble(plainPassword) });
    for (const odb::TableDescriptor &descriptor : TableDefs::descriptors(QString())) {
        if (store->hasTable(QFileInfo(descriptor.fileName).completeBaseName()))
            found << descriptor.fileName;
    }
    return found;
}

namespace {

// Whether a stored USER_PWD holds expectedPwd: a reference to its hash, or
// its scrambled form (a row a test wrote itself, as an older release did).
bool keeps(odb::Table &table, const QString &stored, const QString &expectedPwd)
{
    // Without an expected password a reference never matches, so rows() then prints "?" for each
    // hashed password.
    if (PasswordVault::IsReference(stored))
        return !expectedPwd.isEmpty() && PasswordVault::Matches(table.database()->store(), stored, expectedPwd);
    return stored == Scrambler::Scramble(expectedPwd);
}

} // namespace

QString SetupFixture::rows(const QString &dir, const QString &plainPassword, const QString &file,
    const QString &expectedPwd)
{
    QString result;
    withTable(dir, plainPassword, file, [&](odb::Table &table) {
        for (table.first(); !table.eof(); table.next()) {
            QStringList values;
            for (odb::Field *field : table.fields()) {
                // Null is tested first, so a null USER_PWD prints "-" and not "?".
                if (field->isNull())
                    values << QStringLiteral("-");
                else if (field->fieldName() == QLatin1String("USER_PWD"))
                    values << (keeps(table, field->asString(), expectedPwd)
                            ? QStringLiteral("pwd")
                            : QStringLiteral("?"));
                else
                    values << field->asString();
            }
            result += values.join(QLatin1Char('|')) + QLatin1Char(';');
        }
    });
    return result;
}

void SetupFixture::addRow(const QString &dir, const QString &plainPassword, const QString &file,
    const QMap<QString, QVariant> &values)
{
    withTable(dir, plainPassword, file, [&](odb::Table &table) {
        table.append();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            table.fieldByName(it.key())->setValue(it.value());
        // A row the engine refuses, such as one with a duplicate key, throws here and the
        // exception reaches the test.
        table.post();
    });
}

QString SetupFixture::everyRow(const QString &dir, const QString &plainPassword)
{
    std::unique_ptr<odb::Store> store
        = odb::Store::open(dir, { Scrambler::Scramble(plainPassword) });
    QString result;
    for (const odb::TableDescriptor &descriptor :
        TableDefs::descriptors(QString()) + SecurityTables::descriptors(QString())) {
        // No expected password is passed on, so hash references print as "?" and the comparison
        // rests on the other columns and the number of rows.
        if (store->hasTable(QFileInfo(descriptor.fileName).completeBaseName()))
            result += descriptor.fileName + QLatin1Char(':')
                + rows(dir, plainPassword, descriptor.fileName) + QLatin1Char('\n');
    }
    return result;
}
