#include "store/dmOstrel.h"

#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/exception.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/forcedpasswordchange.h"
#include "store/passwordvault.h"
#include "store/tabledefs.h"
#include "texts/catalog.h"

using odb::DataSource;
using odb::Field;
using odb::FieldType;
using odb::Query;
using odb::Table;

TUsers *Users = nullptr;

namespace {

Table *newTable(QObject *parent, const char *objectName, const QString &fileName)
{
    auto *table = new Table(parent);
    table->setObjectName(QLatin1String(objectName));
    table->setTableName(fileName);
    return table;
}

DataSource *newSource(QObject *parent, const char *objectName, Table *table)
{
    auto *source = new DataSource(parent);
    source->setObjectName(QLatin1String(objectName));
    source->setDataSet(table);
    return source;
}

Query *newQuery(QObject *parent, const char *objectName, DataSource *source,
                const QStringList &lines)
{
    auto *query = new Query(parent);
    query->setObjectName(QLatin1String(objectName));
    query->setDataSource(source);
    query->setSql(lines);
    return query;
}

void addFieldWithDefault(Table *table, const char *name, const QVariant &value)
{
    table->addField(QLatin1String(name))->setDefaultValue(value);
}

// Gives the new row of table one more than the greatest identifier stored,
// reading it with GenerateId. The engine runs BeforePost inside the post's
// IMMEDIATE write transaction, so no other process can store a row between
// this read and our insert: the identifier stays unique.
void assignNewId(Table &table, Query *generateId, const char *maxSql, const char *idField)
{
    if (table.state() != Table::State::Insert)
        return;
    generateId->close();
    generateId->setSql({QLatin1String(maxSql)});
    generateId->open();
    const int greatest = generateId->value(0).toInt(); // NULL (no rows) reads 0
    generateId->close();
    table.fieldByName(QLatin1String(idField))->setAsInteger(greatest + 1);
}

// Asks a Yes/No question; anything but Yes abandons the operation silently.
void confirmOrAbort(const QString &question)
{
    if (dialogs().messageBox(MessageKind::Confirmation, question, MbYes | MbNo) != MbYes)
        throw EAbort();
}

QString yesNo(bool value)
{
    return value ? Catalog::text(40121) : Catalog::text(40122);
}

} // namespace

TUsers::TUsers(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("Users"));

    tblUsers = newTable(this, "tblUsers", TableDefs::usersFile());
    tblProfiles = newTable(this, "tblProfiles", TableDefs::profilesFile());
    tblProgs = newTable(this, "tblProgs", TableDefs::progsFile());
    tblHistory = newTable(this, "tblHistory", TableDefs::historyFile());
    tblUAccess = newTable(this, "tblUAccess", TableDefs::uaccessFile());
    tblPAccess = newTable(this, "tblPAccess", TableDefs::paccessFile());

    dsUsers = newSource(this, "dsUsers", tblUsers);
    dsProfiles = newSource(this, "dsProfiles", tblProfiles);
    dsProgs = newSource(this, "dsProgs", tblProgs);
    dsHistory = newSource(this, "dsHistory", tblHistory);
    dsUAccess = newSource(this, "dsUAccess", tblUAccess);
    dsPAccess = newSource(this, "dsPAccess", tblPAccess);

    // Persistent fields in the order lists and grids show them.
    tblUsers->addField(QStringLiteral("USER_NAME"));
    tblUsers->addField(QStringLiteral("USER_ID"));
    tblUsers->addField(QStringLiteral("REAL_NAME"));
    tblUsers->addField(QStringLiteral("LAST_PWD_CHANGE"));
    tblUsers->addField(QStringLiteral("EXPIRATION_DATE"));
    addFieldWithDefault(tblUsers, "USER_EXPIRE", false);
    addFieldWithDefault(tblUsers, "USER_ACTIVE", true);
    addFieldWithDefault(tblUsers, "PROFILE_ID", 0);
    tblUsers->addLookupField(QStringLiteral("PROFILE"), 30, QStringLiteral("PROFILE_ID"),
                             tblProfiles, QStringLiteral("PROF_ID"),
                             QStringLiteral("PROF_DESCRIPTION"));
    tblUsers->addCalculatedField(QStringLiteral("CalcUserActive"), FieldType::String, 3);
    tblUsers->addField(QStringLiteral("USER_PWD"));

    tblProfiles->addField(QStringLiteral("PROF_DESCRIPTION"));
    tblProfiles->addField(QStringLiteral("PROF_ID"));
    tblProfiles->addField(QStringLiteral("INTERVAL_CHANGE_PWD"))->setEditFormat(QStringLiteral("00"));
    addFieldWithDefault(tblProfiles, "MUST_CHANGE_PWD", true);
    addFieldWithDefault(tblProfiles, "HIDE_DISABLE_MENU", 0);
    tblProfiles->addCalculatedField(QStringLiteral("ItemNotAutorized"), FieldType::String, 20);
    tblProfiles->addCalculatedField(QStringLiteral("CalcMustChangePwd"), FieldType::String, 3);

    tblProgs->addField(QStringLiteral("MENU_NAME"));
    tblProgs->addField(QStringLiteral("MENU_ID"));
    tblProgs->addField(QStringLiteral("MENU_CAPTION"));
    tblProgs->addField(QStringLiteral("MENU_LEVEL"));
    tblProgs->addField(QStringLiteral("MENU_PARENT"));

    tblHistory->addField(QStringLiteral("USER_ID"));
    tblHistory->addField(QStringLiteral("CHANGE_DATE"));
    tblHistory->addField(QStringLiteral("USER_PWD"));
    // The history of the current account, in key order.
    tblHistory->setIndexFieldNames(QStringLiteral("USER_ID;USER_PWD"));
    tblHistory->setMasterSource(dsUsers);
    tblHistory->setMasterFields(QStringLiteral("USER_ID"));

    tblUAccess->addField(QStringLiteral("USER_ID"));
    tblUAccess->addField(QStringLiteral("MENU_ID"));
    addFieldWithDefault(tblUAccess, "AUTHORIZED", false);

    tblPAccess->addField(QStringLiteral("PROF_ID"));
    tblPAccess->addField(QStringLiteral("MENU_ID"));
    addFieldWithDefault(tblPAccess, "AUTHORIZED", false);

    // Statements. Parameters take the same-named field of the bound data
    // source's current row; nothing is ever spliced into the text.
    GenerateId = newQuery(this, "GenerateId", nullptr, {});
    ProfNull = newQuery(this, "ProfNull", dsProfiles,
                        {QStringLiteral("Update Users"),
                         QStringLiteral("Set PROFILE_ID=0"),
                         QStringLiteral("Where PROFILE_ID=:PROF_ID")});
    DelUserFromUAccess = newQuery(this, "DelUserFromUAccess", dsUsers,
                                  {QStringLiteral("delete From UAccess"),
                                   QStringLiteral("Where USER_ID=:USER_ID")});
    DelProgsFromUAccess = newQuery(this, "DelProgsFromUAccess", dsProgs,
                                   {QStringLiteral("delete From UAccess"),
                                    QStringLiteral("Where MENU_ID=:MENU_ID")});
    DelProfsFromPAccess = newQuery(this, "DelProfsFromPAccess", dsProfiles,
                                   {QStringLiteral("delete From PAccess"),
                                    QStringLiteral("Where PROF_ID=:PROF_ID")});
    DelProgsFromPAccess = newQuery(this, "DelProgsFromPAccess", dsProgs,
                                   {QStringLiteral("delete From PAccess"),
                                    QStringLiteral("Where MENU_ID=:MENU_ID")});
    DelUHistory = newQuery(this, "DelUHistory", dsUsers,
                           {QStringLiteral("delete From History"),
                            QStringLiteral("Where USER_ID=:USER_ID")});
    UpdateUFromProfile = newQuery(
        this, "UpdateUFromProfile", dsUsers,
        {QStringLiteral("Update UAccess "),
         QStringLiteral("Set AUTHORIZED = (Select PAccess.AUTHORIZED"),
         QStringLiteral("                 From PAccess, Users"),
         QStringLiteral("                 Where PAccess.MENU_ID=UAccess.MENU_ID AND"),
         QStringLiteral("                       Users.PROFILE_ID=PAccess.PROF_ID   AND"),
         QStringLiteral("                       Users.USER_ID=UAccess.USER_ID  AND"),
         QStringLiteral("                       Users.USER_ID=:USER_ID)"),
         QStringLiteral("Where USER_ID=:USER_ID")});
    InsProgToUAccess = newQuery(this, "InsProgToUAccess", dsProgs,
                                {QStringLiteral("Insert Into UAccess (USER_ID, MENU_ID, AUTHORIZED)"),
                                 QStringLiteral("Select USER_ID, :MENU_ID, 0 From Users"),
                                 QStringLiteral("Order By USER_NAME")});
    InsProgToPAccess = newQuery(this, "InsProgToPAccess", dsProgs,
                                {QStringLiteral("Insert Into PAccess (PROF_ID, MENU_ID, AUTHORIZED)"),
                                 QStringLiteral("Select PROF_ID, :MENU_ID, 0 From Profiles"),
                                 QStringLiteral("Order By PROF_DESCRIPTION")});

    using Event = Table::Event;
    auto bind = [this](Table *table, Event event, void (TUsers::*handler)(Table &)) {
        table->setHandler(event, [this, handler](Table &t) { (this->*handler)(t); });
    };
    bind(tblUsers, Event::AfterOpen, &TUsers::tblUsersAfterOpen);
    bind(tblUsers, Event::BeforeEdit, &TUsers::tblUsersBeforeEdit);
    bind(tblUsers, Event::BeforePost, &TUsers::tblUsersBeforePost);
    bind(tblUsers, Event::AfterWrite, &TUsers::tblUsersAfterWrite);
    bind(tblUsers, Event::AfterPost, &TUsers::tblUsersAfterPost);
    bind(tblUsers, Event::BeforeDelete, &TUsers::tblUsersBeforeDelete);
    bind(tblUsers, Event::AfterDelete, &TUsers::tblUsersAfterDelete);
    bind(tblUsers, Event::CalcFields, &TUsers::tblUsersCalcFields);
    bind(tblProfiles, Event::AfterOpen, &TUsers::tblProfilesAfterOpen);
    bind(tblProfiles, Event::AfterInsert, &TUsers::tblProfilesAfterInsert);
    bind(tblProfiles, Event::BeforePost, &TUsers::tblProfilesBeforePost);
    bind(tblProfiles, Event::BeforeDelete, &TUsers::tblProfilesBeforeDelete);
    bind(tblProfiles, Event::AfterDelete, &TUsers::tblProfilesAfterDelete);
    bind(tblProfiles, Event::CalcFields, &TUsers::tblProfilesCalcFields);
    bind(tblProgs, Event::BeforePost, &TUsers::tblProgsBeforePost);
    bind(tblProgs, Event::BeforeDelete, &TUsers::tblProgsBeforeDelete);

    setDatabaseName(QStringLiteral("dbUsers1"));
    UsersCreate();
}

TUsers::~TUsers()
{
    // Details and lookups first, so no table outlives what it refers to
    // while it is still open.
    for (Table *table : {tblHistory, tblUAccess, tblPAccess, tblProgs, tblUsers, tblProfiles}) {
        try {
            table->close();
        } catch (const std::exception &) {
            // Closing only releases statements; nothing is lost if it fails.
        }
    }
    if (Users == this)
        Users = nullptr;
}

void TUsers::setDatabaseName(const QString &name)
{
    for (Table *table : {tblUsers, tblProfiles, tblProgs, tblHistory, tblUAccess, tblPAccess})
        table->setDatabaseName(name);
}

// The interval is shown as "a cada 07 dias": each 0 of the catalog text is a
// digit place.
void TUsers::UsersCreate()
{
    tblProfiles->fieldByName(QStringLiteral("INTERVAL_CHANGE_PWD"))
        ->setDisplayFormat(Catalog::text(40123));
}

// Every statement runs against the directory the users table came from.
void TUsers::tblUsersAfterOpen(Table &table)
{
    for (Query *query : {GenerateId, ProfNull, DelUserFromUAccess, DelProgsFromUAccess,
                         DelProfsFromPAccess, DelProgsFromPAccess, DelUHistory,
                         UpdateUFromProfile, InsProgToUAccess, InsProgToPAccess})
        query->setDatabaseName(table.databaseName());
}

// A store made before the profiles' lookup index gains it here.
void TUsers::tblProfilesAfterOpen(Table &table)
{
    table.database()->addMissingLookupIndexes(
        TableDefs::descriptor(TableDefs::profilesFile(), QString()));
}

void TUsers::tblUsersBeforeEdit(Table &table)
{
    OldProfileId = table.fieldByName(QStringLiteral("PROFILE_ID"))->asInteger();
}

void TUsers::tblUsersBeforePost(Table &table)
{
    const bool inserting = table.state() == Table::State::Insert;
    assignNewId(table, GenerateId, "Select Max(USER_ID) From Users", "USER_ID");
    // The window stores the shown row whenever its page is left; a row
    // stored unchanged is no change to record (nor a write that every view
    // of the store would have to read again).
    if (!inserting && !table.isModified())
        return;
    // Recorded in the post's transaction: stored with the row or not at all.
    AuditTrail::RecordChange(table.database()->store(),
        inserting ? AuditTrail::Kind::UserCreated : AuditTrail::Kind::UserChanged,
        table.fieldByName(QStringLiteral("USER_NAME"))->asString());
}

// A changed profile re-derives every rights row of the account from the new
// profile's rights. The engine runs this with the row written but not yet
// committed, so the profile and the rights change together or not at all.
void TUsers::tblUsersAfterWrite(Table &table)
{
    if (table.fieldByName(QStringLiteral("PROFILE_ID"))->asInteger() == OldProfileId)
        return;
    UpdateUFromProfile->execSql();
}

// Only once the row is stored does the next edit start from a new profile.
// A failed store keeps OldProfileId, so storing the edit again redoes the
// rights.
void TUsers::tblUsersAfterPost(Table &table)
{
    if (table.fieldByName(QStringLiteral("PROFILE_ID"))->asInteger() != OldProfileId)
        OldProfileId = 0;
}

// The engine runs this handler and the row's DELETE in one transaction, so
// the cascade and the deletion happen whole or not at all. The question
// comes first, before anything is written.
void TUsers::tblUsersBeforeDelete(Table &table)
{
    confirmOrAbort(Catalog::format(40010, table.fieldByName(QStringLiteral("USER_NAME"))->asString()));
    DelUserFromUAccess->execSql();
    DelUHistory->execSql();
    // A later account may get the same identifier; it must not inherit
    // this one's pending password change.
    ForcedPasswordChange::Clear(table.database()->store(),
        table.fieldByName(QStringLiteral("USER_ID"))->asInteger());
    // Nor its password and history hashes.
    PasswordVault::Forget(table.database()->store(),
        table.fieldByName(QStringLiteral("USER_ID"))->asInteger());
    AuditTrail::RecordChange(table.database()->store(), AuditTrail::Kind::UserDeleted,
        table.fieldByName(QStringLiteral("USER_NAME"))->asString());
}

void TUsers::tblUsersAfterDelete(Table &)
{
    dialogs().messageBox(MessageKind::Information, Catalog::text(40011), MbOk);
}

void TUsers::tblUsersCalcFields(Table &table)
{
    table.fieldByName(QStringLiteral("CalcUserActive"))
        ->setAsString(yesNo(table.fieldByName(QStringLiteral("USER_ACTIVE"))->asBoolean()));
}

void TUsers::tblProfilesAfterInsert(Table &table)
{
    table.fieldByName(QStringLiteral("MUST_CHANGE_PWD"))->setAsBoolean(true);
}

void TUsers::tblProfilesBeforePost(Table &table)
{
    const bool inserting = table.state() == Table::State::Insert;
    assignNewId(table, GenerateId, "Select Max(PROF_ID) From Profiles", "PROF_ID");
    if (!inserting && !table.isModified())
        return; // stored unchanged, as when its page is left
    AuditTrail::RecordChange(table.database()->store(),
        inserting ? AuditTrail::Kind::ProfileCreated : AuditTrail::Kind::ProfileChanged,
        table.fieldByName(QStringLiteral("PROF_DESCRIPTION"))->asString());
}

// As for accounts: question first, then the cascade, in the deletion's
// transaction. The former members keep their own rights rows.
void TUsers::tblProfilesBeforeDelete(Table &table)
{
    confirmOrAbort(Catalog::format(
        40012, table.fieldByName(QStringLiteral("PROF_DESCRIPTION"))->asString()));
    ProfNull->execSql();
    DelProfsFromPAccess->execSql();
    AuditTrail::RecordChange(table.database()->store(), AuditTrail::Kind::ProfileDeleted,
        table.fieldByName(QStringLiteral("PROF_DESCRIPTION"))->asString());
}

void TUsers::tblProfilesAfterDelete(Table &)
{
    dialogs().messageBox(MessageKind::Information, Catalog::text(40024), MbOk);
}

void TUsers::tblProfilesCalcFields(Table &table)
{
    Field *item = table.fieldByName(QStringLiteral("ItemNotAutorized"));
    switch (table.fieldByName(QStringLiteral("HIDE_DISABLE_MENU"))->asInteger()) {
    case 1:
        item->setAsString(Catalog::text(40062));
        break;
    case 2:
        item->setAsString(Catalog::text(40063));
        break;
    default:
        item->clear();
        break;
    }
    table.fieldByName(QStringLiteral("CalcMustChangePwd"))
        ->setAsString(yesNo(table.fieldByName(QStringLiteral("MUST_CHANGE_PWD"))->asBoolean()));
}

void TUsers::tblProgsBeforePost(Table &table)
{
    assignNewId(table, GenerateId, "Select Max(MENU_ID) From Progs", "MENU_ID");
}

// A vanished menu item takes its rights rows with it, in both rights
// tables; no question is asked.
void TUsers::tblProgsBeforeDelete(Table &)
{
    DelProgsFromUAccess->execSql();
    DelProgsFromPAccess->execSql();
}
