/*
 * Builds five small table layouts and a fixture that creates them in a fresh store before each
 * test. SetUp puts the password in the session, opens a database named dbTest on the temporary
 * location and creates the tables with that same password. After that, table() hands out Table
 * objects that reach the store through the database name, addUser adds rows and walk reads them
 * back. TearDown destroys the database before it takes the password out of the session.
 */
#ifndef OSTREL_TESTS_DB_ENGINEFIXTURE_H
#define OSTREL_TESTS_DB_ENGINEFIXTURE_H

#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include "tests/support/testlocation.h"

#include <gtest/gtest.h>
#include <memory>

// Layouts like the security tables, built here so the engine's tests stand
// on the engine alone.
namespace enginetest {

// The third value of each field is its size: strings give a length, the other types give 0.
// USER_NAME is the key, so tests give each row its own name; nothing in the layout keeps USER_ID
// unique.
inline odb::TableDescriptor usersLayout(const QString &password)
{
    odb::TableDescriptor t;
    t.fileName = QStringLiteral("users.DB");
    t.masterPassword = password;
    t.fields = {{QStringLiteral("USER_NAME"), odb::FieldType::String, 10},
                {QStringLiteral("REAL_NAME"), odb::FieldType::String, 40},
                {QStringLiteral("USER_PWD"), odb::FieldType::String, 20},
                {QStringLiteral("USER_ID"), odb::FieldType::Integer, 0},
                {QStringLiteral("LAST_PWD_CHANGE"), odb::FieldType::Date, 0},
                {QStringLiteral("EXPIRATION_DATE"), odb::FieldType::Date, 0},
                {QStringLiteral("USER_EXPIRE"), odb::FieldType::Boolean, 0},
                {QStringLiteral("USER_ACTIVE"), odb::FieldType::Boolean, 0},
                {QStringLiteral("PROFILE_ID"), odb::FieldType::Integer, 0}};
    t.primaryKey = QStringList{QStringLiteral("USER_NAME")};
    return t;
}

// Keyed by the description, not by PROF_ID. The field tests count on the length of 30 and on the
// SmallInt fields for their cutting and range cases, so changing either here changes what they
// must expect.
inline odb::TableDescriptor profilesLayout(const QString &password)
{
    odb::TableDescriptor t;
    t.fileName = QStringLiteral("profiles.DB");
    t.masterPassword = password;
    t.fields = {{QStringLiteral("PROF_DESCRIPTION"), odb::FieldType::String, 30},
                {QStringLiteral("PROF_ID"), odb::FieldType::Integer, 0},
                {QStringLiteral("INTERVAL_CHANGE_PWD"), odb::FieldType::SmallInt, 0},
                {QStringLiteral("MUST_CHANGE_PWD"), odb::FieldType::Boolean, 0},
                {QStringLiteral("HIDE_DISABLE_MENU"), odb::FieldType::SmallInt, 0}};
    t.primaryKey = QStringList{QStringLiteral("PROF_DESCRIPTION")};
    return t;
}

inline odb::TableDescriptor rightsLayout(const QString &password, const QString &file = QStringLiteral("uaccess.db"),
                                         const QString &owner = QStringLiteral("USER_ID"))
{
    odb::TableDescriptor t;
    t.fileName = file;
    t.masterPassword = password;
    t.fields = {{owner, odb::FieldType::Integer, 0},
                {QStringLiteral("MENU_ID"), odb::FieldType::Integer, 0},
                {QStringLiteral("AUTHORIZED"), odb::FieldType::Boolean, 0}};
    return t;
}

// The key covers both fields, so one USER_ID can have many rows as long as USER_PWD differs.
inline odb::TableDescriptor historyLayout(const QString &password)
{
    odb::TableDescriptor t;
    t.fileName = QStringLiteral("history.db");
    t.masterPassword = password;
    t.fields = {{QStringLiteral("USER_ID"), odb::FieldType::Integer, 0},
                {QStringLiteral("USER_PWD"), odb::FieldType::String, 20},
                {QStringLiteral("CHANGE_DATE"), odb::FieldType::Date, 0}};
    t.primaryKey = QStringList{QStringLiteral("USER_ID"), QStringLiteral("USER_PWD")};
    return t;
}

// A temporary location (see TestLocation) with a store of users, profiles, uaccess, paccess
// and history, a connected database "dbTest" on it and the password in the
// session.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion leaves SetUp at once and the test body is not run. TearDown still
        // runs, with db null, and the reset there then does nothing.
        ASSERT_TRUE(dir.isValid());
        odb::Session::instance().addPassword(password);
        db = std::make_unique<odb::Database>();
        db->setDatabaseName(QStringLiteral("dbTest"));
        db->setDriverName(QStringLiteral("STANDARD"));
        db->setParams({QStringLiteral("PATH=") + dir.path()});
        db->open();
        db->createTable(usersLayout(password));
        db->createTable(profilesLayout(password));
        db->createTable(rightsLayout(password));
        db->createTable(rightsLayout(password, QStringLiteral("paccess.db"), QStringLiteral("PROF_ID")));
        db->createTable(historyLayout(password));
    }

    void TearDown() override
    {
        // Tables that a derived fixture keeps as members are still alive here; they go later, with
        // the fixture object.
        db.reset();
        // The session is shared by the whole process, so a password left in it would still be
        // there for the next test.
        odb::Session::instance().removePassword(password);
    }

    // Returns a closed table that the caller owns and must open. It is tied to the database by
    // name, not to db itself.
    std::unique_ptr<odb::Table> table(const QString &file)
    {
        auto t = std::make_unique<odb::Table>();
        t->setDatabaseName(QStringLiteral("dbTest"));
        t->setTableName(file);
        return t;
    }

    // Adds a users row through a table (USER_NAME, USER_ID).
    static void addUser(odb::Table &users, const QString &name, int id)
    {
        users.append();
        users.fieldByName(QStringLiteral("USER_NAME"))->setAsString(name);
        users.fieldByName(QStringLiteral("USER_ID"))->setAsInteger(id);
        users.post();
    }

    // The USER_NAME of every visible row, walking first to last.
    static QStringList walk(odb::Table &t, const QString &field = QStringLiteral("USER_NAME"))
    {
        QStringList out;
        // This moves the table's current row to the end, so a test that needs a certain row
        // afterwards has to find it again.
        for (t.first(); !t.eof(); t.next())
            out.append(t.fieldByName(field)->asString());
        return out;
    }

    QString password = QStringLiteral("s3cr\u00e9t\u0001");
    // Built from password, so it must stay declared below it: members are initialised in the order
    // of their declaration.
    TestLocation dir{password}; // a directory, or a server schema in the server run
    std::unique_ptr<odb::Database> db;
};

} // namespace enginetest

#endif
