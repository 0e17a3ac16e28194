#ifndef OSTREL_TESTS_MODULEFIXTURE_H
#define OSTREL_TESTS_MODULEFIXTURE_H

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/dialogs/scripteddialogs.h"
#include "store/dmOstrel.h"
#include "tests/support/tempstore.h"
#include "tests/support/testpasswords.h"

#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

// A test with the data module open on a fresh store:
// - store: a TempStore (the six tables and the superuser "master", USER_ID 1);
// - database: the named database kDatabaseName connected to store's
//   directory, with the scrambled table password in the session;
// - module: a TUsers bound to it with its six tables open, published in Users;
// - scripted: the installed ScriptedDialogs (the previous service returns
//   after the test).
// Helpers add rows through the module's tables (so its handlers run) and
// read the store with plain SQL.
class ModuleFixture : public ::testing::Test
{
protected:
    static constexpr const char *kDatabaseName = "dbTest";

    void SetUp() override
    {
        store = std::make_unique<TempStore>();
        odb::Session::instance().addPassword(store->scrambledPassword());

        database = std::make_unique<odb::Database>();
        database->setDatabaseName(QLatin1String(kDatabaseName));
        database->setDriverName(QStringLiteral("STANDARD"));
        database->setParams({QStringLiteral("PATH=") + store->dir()});
        database->open();

        auto owned = std::make_unique<ScriptedDialogs>();
        scripted = owned.get();
        previousDialogs = setDialogService(std::move(owned));

        module = std::make_unique<TUsers>();
        Users = module.get();
        module->setDatabaseName(QLatin1String(kDatabaseName));
        openTables();
    }

    void TearDown() override
    {
        module.reset(); // closes its tables and clears Users
        database->close();
        database.reset();
        odb::Session::instance().removePassword(store->scrambledPassword());
        setDialogService(std::move(previousDialogs));
        store.reset();
    }

    void openTables()
    {
        for (odb::Table *table : {module->tblProfiles, module->tblUsers, module->tblProgs,
                                  module->tblHistory, module->tblUAccess, module->tblPAccess})
            table->open();
    }

    // --- Rows through the module (identifiers come from its handlers). ---

    int addUser(const QString &name, int profileId = 0)
    {
        odb::Table *t = module->tblUsers;
        t->append();
        t->fieldByName(QStringLiteral("USER_NAME"))->setAsString(name);
        t->fieldByName(QStringLiteral("REAL_NAME"))->setAsString(name);
        if (profileId != 0)
            t->fieldByName(QStringLiteral("PROFILE_ID"))->setAsInteger(profileId);
        t->post();
        return t->fieldByName(QStringLiteral("USER_ID"))->asInteger();
    }

    int addProfile(const QString &description, int hideDisableMenu = 0)
    {
        odb::Table *t = module->tblProfiles;
        t->append();
        t->fieldByName(QStringLiteral("PROF_DESCRIPTION"))->setAsString(description);
        if (hideDisableMenu != 0)
            t->fieldByName(QStringLiteral("HIDE_DISABLE_MENU"))->setAsInteger(hideDisableMenu);
        t->post();
        return t->fieldByName(QStringLiteral("PROF_ID"))->asInteger();
    }

    int addProg(const QString &menuName, const QString &caption = QString())
    {
        odb::Table *t = module->tblProgs;
        t->append();
        t->fieldByName(QStringLiteral("MENU_NAME"))->setAsString(menuName);
        t->fieldByName(QStringLiteral("MENU_CAPTION"))->setAsString(caption.isNull() ? menuName : caption);
        t->post();
        return t->fieldByName(QStringLiteral("MENU_ID"))->asInteger();
    }

    // A rights row; an invalid QVariant stores an empty AUTHORIZED.
    void addUAccess(int userId, int menuId, const QVariant &authorized)
    {
        addRights(module->tblUAccess, QStringLiteral("USER_ID"), userId, menuId, authorized);
    }
    void addPAccess(int profId, int menuId, const QVariant &authorized)
    {
        addRights(module->tblPAccess, QStringLiteral("PROF_ID"), profId, menuId, authorized);
    }

    // A history row holding value as it is (a reference from
    // TestPasswords::Reference() for a password the checks must find).
    void addHistory(int userId, const QString &value)
    {
        odb::Table *t = module->tblHistory;
        t->append();
        t->fieldByName(QStringLiteral("USER_ID"))->setAsInteger(userId);
        t->fieldByName(QStringLiteral("USER_PWD"))->setAsString(value);
        t->fieldByName(QStringLiteral("CHANGE_DATE"))->setAsDate(QDate(2024, 1, 2));
        t->post();
    }

    // The password kept for the account name, equal to its plain text.
    TestPasswords::Stored storedPassword(const QString &name)
    {
        return TestPasswords::StoredPassword(database->store(), name);
    }
    // A history reference for a password of userId.
    QString historyReference(int userId, const QString &plain)
    {
        return TestPasswords::Reference(database->store(), userId, plain);
    }

    // Positions tblUsers on the account (the filter-free key lookup).
    void goToUser(const QString &name)
    {
        ASSERT_TRUE(module->tblUsers->findKey({name})) << qPrintable(name);
    }
    void goToProfile(const QString &description)
    {
        ASSERT_TRUE(module->tblProfiles->findKey({description})) << qPrintable(description);
    }

    // --- Plain SQL on the same store, for checks and set-up. ---

    QVariant scalar(const QString &sql)
    {
        odb::Query query;
        query.setDatabaseName(QLatin1String(kDatabaseName));
        query.setSql({sql});
        query.open();
        const QVariant value = query.value(0);
        query.close();
        return value;
    }
    int count(const QString &sql) { return scalar(sql).toInt(); }
    int exec(const QString &sql)
    {
        odb::Query query;
        query.setDatabaseName(QLatin1String(kDatabaseName));
        query.setSql({sql});
        return query.execSql();
    }

    std::unique_ptr<TempStore> store;
    std::unique_ptr<odb::Database> database;
    std::unique_ptr<TUsers> module;
    ScriptedDialogs *scripted = nullptr;

private:
    void addRights(odb::Table *t, const QString &ownerField, int ownerId, int menuId,
                   const QVariant &authorized)
    {
        t->append();
        t->fieldByName(ownerField)->setAsInteger(ownerId);
        t->fieldByName(QStringLiteral("MENU_ID"))->setAsInteger(menuId);
        if (authorized.isValid())
            t->fieldByName(QStringLiteral("AUTHORIZED"))->setAsBoolean(authorized.toBool());
        else
            t->fieldByName(QStringLiteral("AUTHORIZED"))->clear();
        t->post();
    }

    std::unique_ptr<DialogService> previousDialogs;
};

#endif
