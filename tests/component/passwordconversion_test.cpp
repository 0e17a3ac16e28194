// A store whose passwords an earlier release kept scrambled: the first
// opening by the component hashes them all, in one transaction, and
// nothing of any password can be read from the store afterwards.
#include "componentfixture.h"

#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "store/securitytables.h"
#include "store/sitesettings.h"
#include "store/tabledefs.h"
#include "tests/support/refusingtrigger.h"
#include "texts/catalog.h"

#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

namespace {

// The accounts and their history as an earlier release kept them.
const QMap<QString, QString> Accounts = {{QStringLiteral("ana"), QStringLiteral("Ana-pw1")},
                                         {QStringLiteral("bia"), QStringLiteral("Bia#pw22")},
                                         {QStringLiteral("caio"), QStringLiteral("caio pw 3")}};
// One row of password history in plain text. The user has to be a key of Accounts, because idOf()
// turns the name into the USER_ID under which the row is stored.
struct OldEntry {
    const char *user;
    const char *password;
};
// Two rows for ana and one for bia. Together with the four accounts they give the seven hashes the
// first test counts, and bia's single row is the one the failure test makes the store refuse.
const OldEntry History[] = {{"ana", "velha-1"}, {"ana", "velha-2"}, {"bia", "antiga#9"}};

// Keeps a second handle on the component's store, so the tests can prepare the old form before the
// component opens it and read the rows directly afterwards.
class PasswordConversionTest : public ComponentFixture
{
protected:
    // No component is made here: makeComponent() is the first opening, and each test calls it at
    // the moment it needs the conversion to happen.
    void SetUp() override
    {
        ComponentFixture::SetUp();
        // Comes after the base SetUp because it needs the store's directory and password from
        // there.
        raw = odb::Store::open(store->dir(), {store->scrambledPassword()});
        makeOldStore();
    }
    void TearDown() override
    {
        // The second handle goes before the base fixture takes down what the two share.
        raw.reset();
        ComponentFixture::TearDown();
    }

    // QMap keeps its keys sorted, so the position in keys() is stable: ana is 0 + 2 = 2, bia 3 and
    // caio 4. A name that is not in Accounts gives -1 + 2 = 1.
    int idOf(const QString &name) { return Accounts.keys().indexOf(name) + 2; }

    // The store as the previous release leaves it: scrambled passwords in
    // users and history, no hash, no mark.
    void makeOldStore()
    {
        raw->write([&] {
            raw->exec(QStringLiteral("DELETE FROM pwdhash"));
            // The first test finds this setting filled with ConvertedForm() after an opening, so
            // an old store must have it cleared along with the hashes.
            SiteSettings::Clear(*raw, PasswordVault::FormSetting());
            // The master row exists already and is updated, while the other accounts are inserted
            // below.
            run(QStringLiteral("UPDATE users SET USER_PWD = ?1 WHERE USER_NAME = 'master'"),
                {Scrambler::Scramble(store->masterPassword())});
            // ?1 is used twice, so the name fills both USER_NAME and REAL_NAME and four values are
            // enough for the five columns that are not constants.
            for (auto it = Accounts.cbegin(); it != Accounts.cend(); ++it)
                run(QStringLiteral("INSERT INTO users (USER_NAME, REAL_NAME, USER_PWD, USER_ID, LAST_PWD_CHANGE,"
                                   " USER_EXPIRE, USER_ACTIVE, PROFILE_ID) VALUES (?1, ?1, ?2, ?3, ?4, 0, 1, 0)"),
                    {it.key(), Scrambler::Scramble(it.value()), idOf(it.key()),
                     SecurityClock::today().toString(Qt::ISODate)});
            for (const OldEntry &e : History)
                run(QStringLiteral("INSERT INTO history (USER_ID, USER_PWD) VALUES (?1, ?2)"),
                    {idOf(QLatin1String(e.user)), Scrambler::Scramble(QLatin1String(e.password))});
        });
    }
    // The values go to ?1, ?2 and so on in list order. One step is enough, since the statements
    // passed here change rows and return none.
    void run(const QString &sql, const QVariantList &values)
    {
        odb::Statement st(*raw, sql);
        st.bindAll(values);
        st.step();
    }
    // Gives -1 when the query returns no row, which no test can mistake for a count of 0.
    int count(const QString &sql)
    {
        odb::Statement st(*raw, sql);
        return st.step() ? int(st.int64(0)) : -1;
    }
    // Seven passwords: the three accounts' current ones, the master's and the three in History.
    // Any password added to the old store has to be listed here too, or readablePasswords() will
    // not look for it.
    QStringList plainPasswords() const
    {
        QStringList out = Accounts.values();
        out << store->masterPassword();
        for (const OldEntry &e : History)
            out << QLatin1String(e.password);
        return out;
    }
    // The filter on the kind keeps logins and other events out of the number.
    int conversionEvents()
    {
        AuditTrail::Filter filter;
        filter.kind = AuditTrail::kindCode(AuditTrail::Kind::PasswordsConverted);
        return AuditTrail::Read(*raw, filter).size();
    }

    // Every text value of every table, read raw: "table.column=value"
    // for each one that is a password, unscrambled or as it is.
    QStringList readablePasswords()
    {
        const QStringList plain = plainPasswords();
        QStringList found;
        for (const odb::TableDescriptor &d :
             TableDefs::descriptors(QString()) + SecurityTables::descriptors(QString())) {
            // The table's name is the descriptor's file name without directory and last suffix. It
            // is put into the SQL text because a table name cannot be a bound parameter.
            const QString table = QFileInfo(d.fileName).completeBaseName();
            odb::Statement st(*raw, QStringLiteral("SELECT * FROM %1").arg(table));
            while (st.step()) {
                for (int c = 0; c < st.columnCount(); ++c) {
                    if (st.isNull(c) || !st.row().isText(c))
                        continue;
                    const QString value = st.raw(c).toString();
                    QString unscrambled;
                    // Text that was never scrambled may make Unscramble() throw. The scan then
                    // goes on with the tests on the value as it stands.
                    try {
                        unscrambled = Scrambler::Unscramble(value);
                    } catch (const Exception &) {
                    }
                    for (const QString &p : plain) {
                        // A password counts as readable when it is the whole value, when the value
                        // unscrambles to it, or when its scrambled form sits anywhere inside a
                        // longer text. The entry names the column by its index and shows the plain
                        // password.
                        if (value == p || unscrambled == p || value.contains(Scrambler::Scramble(p)))
                            found << QStringLiteral("%1[%2]=%3").arg(table).arg(c).arg(p);
                    }
                }
            }
        }
        return found;
    }

    std::unique_ptr<odb::Store> raw;
};

TEST_F(PasswordConversionTest, FirstOpeningHashesEveryPasswordOnceAndOldPasswordsStillLogIn)
{
    // Without this check, the empty list expected after the opening would also pass if the scan
    // could find nothing at all.
    ASSERT_FALSE(readablePasswords().isEmpty()); // the fixture's old form is readable
    makeComponent();
    EXPECT_EQ(readablePasswords(), QStringList());
    // Four accounts with the master, plus three history rows: 4 + 3 = 7.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pwdhash")), 7);
    // USER_PWD now holds a reference into pwdhash. Joining on USER_ID as well shows that the
    // referenced hash belongs to the same user, not just that some hash exists.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users u JOIN pwdhash p ON p.PWD_REF = u.USER_PWD"
                                   " AND p.USER_ID = u.USER_ID")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM history h JOIN pwdhash p ON p.PWD_REF = h.USER_PWD"
                                   " AND p.USER_ID = h.USER_ID")), 3);
    // One event for the whole conversion, not one per password.
    EXPECT_EQ(conversionEvents(), 1);
    EXPECT_EQ(SiteSettings::Value(*raw, PasswordVault::FormSetting()), PasswordVault::ConvertedForm());

    for (auto it = Accounts.cbegin(); it != Accounts.cend(); ++it)
        EXPECT_TRUE(loginAs(it.key(), it.value())) << it.key().toStdString();
    EXPECT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    // The password is in ana's history, so it was hashed too, but a hash kept for the history must
    // not open the account.
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("velha-1")));

    // A second opening converts nothing and records nothing.
    const QString before = TestPasswords::StoredReference(*raw, QStringLiteral("ana"));
    destroyComponent();
    makeComponent();
    EXPECT_EQ(conversionEvents(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pwdhash")), 7);
    // An unchanged reference shows that the second opening did not replace ana's entry, which the
    // count of seven alone would not reveal.
    EXPECT_EQ(TestPasswords::StoredReference(*raw, QStringLiteral("ana")), before);
}

TEST_F(PasswordConversionTest, HistoryRefusesAPasswordReusedFromBeforeTheConversion)
{
    makeComponent();
    // The change below is made for the user who is logged in, so ana logs in first.
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), Accounts.value(QStringLiteral("ana"))));
    const QString reused = Catalog::text(40111);
    for (const char *old : {"velha-1", "velha-2"}) {
        scripted->clear();
        DialogDriver driver;
        driver.change(Accounts.value(QStringLiteral("ana")), QLatin1String(old));
        // A refusal leaves the dialog open, so the script also has to cancel it. The accepted
        // change further down needs no cancel.
        driver.cancelMudaPwd();
        component->ChangeUserPassword();
        EXPECT_EQ(scripted->texts(), QStringList(reused)) << old;
    }
    // Another account's old password is ana's to take.
    scripted->clear();
    // Both attempts above were refused, so ana's current password is still the one from Accounts
    // and serves as the old password here.
    DialogDriver driver;
    driver.change(Accounts.value(QStringLiteral("ana")), QStringLiteral("antiga#9"));
    component->ChangeUserPassword();
    EXPECT_EQ(scripted->texts(), QStringList(Catalog::text(40004)));
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("antiga#9"));
}

// A failure half-way leaves every password as it was, and the next opening
// converts them all.
TEST_F(PasswordConversionTest, ConversionIsAllOrNothing)
{
    // Used before and after the failed opening. The fixed row order makes the two strings
    // comparable as a whole.
    const auto usersBefore = [&] {
        QStringList out;
        odb::Statement st(*raw, QStringLiteral("SELECT USER_NAME, USER_PWD FROM users ORDER BY USER_ID"));
        while (st.step())
            out << st.raw(0).toString() + QLatin1Char('=') + st.raw(1).toString();
        return out.join(QLatin1Char(';'));
    };
    const QString old = usersBefore();
    // The users rows convert first; the history's last row then fails.
    addRefusingTrigger(*raw, QStringLiteral("refuse_history"), QStringLiteral("BEFORE UPDATE"),
                       QStringLiteral("history"), QStringLiteral("refused"),
                       QStringLiteral("NEW.USER_ID = %1").arg(idOf(QStringLiteral("bia"))));
    // The trigger's condition is NEW.USER_ID = 3, bia's id, so ana's two history rows can be
    // updated and bia's cannot.
    EXPECT_THROW(makeComponent(), EOstrelError);
    destroyComponent();
    EXPECT_EQ(usersBefore(), old);
    // The rows converted before the failure have to be undone together with their hashes, the
    // event and the form setting, otherwise the next opening would meet a half-converted store.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pwdhash")), 0);
    EXPECT_EQ(conversionEvents(), 0);
    EXPECT_TRUE(SiteSettings::Value(*raw, PasswordVault::FormSetting()).isEmpty());

    // The trigger has to go first, or the second opening would fail on the same row.
    dropRefusingTrigger(*raw, QStringLiteral("refuse_history"), QStringLiteral("history"));
    makeComponent();
    EXPECT_EQ(readablePasswords(), QStringList());
    EXPECT_EQ(conversionEvents(), 1);
    EXPECT_TRUE(loginAs(QStringLiteral("bia"), Accounts.value(QStringLiteral("bia"))));
}

// A hash in a form the component does not know is refused as a wrong
// password is, in the same words, and the trail says why; nothing crashes.
TEST_F(PasswordConversionTest, UnreadableHashRefusesLikeAWrongPasswordAndIsRecorded)
{
    makeComponent();
    component->SetLockoutThreshold(0); // every attempt below is a wrong one
    // An ordinary wrong password supplies the expected messages, so the test compares the two
    // refusals without fixing their wording.
    scriptLogins({{QStringLiteral("bia"), QStringLiteral("wrong")}});
    component->Login();
    const QStringList wrongPassword = scripted->texts();
    ASSERT_FALSE(wrongPassword.isEmpty());

    const QString ref = TestPasswords::StoredReference(*raw, QStringLiteral("ana"));
    // The first two have 7 + 53 = 60 characters, the usual length of a bcrypt string, so their
    // length does not give them away. The last is the old scrambled form of ana's right password,
    // which must no longer be accepted.
    for (const QString &form : {QStringLiteral("$2b$04$") + QString(53, QLatin1Char('a')),
                                QStringLiteral("$2a$31$") + QString(53, QLatin1Char('a')), QString(),
                                Scrambler::Scramble(Accounts.value(QStringLiteral("ana")))}) {
        SCOPED_TRACE(form.toStdString());
        run(QStringLiteral("UPDATE pwdhash SET HASH = ?1 WHERE PWD_REF = ?2"), {form, ref});
        scripted->clear();
        // The password typed is the right one, so the refusal can come only from the form of the
        // hash.
        scriptLogins({{QStringLiteral("ana"), Accounts.value(QStringLiteral("ana"))}});
        EXPECT_FALSE(component->Login());
        EXPECT_EQ(scripted->texts(), wrongPassword);
    }
    AuditTrail::Filter filter;
    filter.userName = QStringLiteral("ana");
    filter.kind = AuditTrail::kindCode(AuditTrail::Kind::LoginFailed);
    QStringList details;
    for (const AuditTrail::Event &e : AuditTrail::Read(*raw, filter))
        details << e.detail;
    // One event for each of the four forms. Bia's wrong attempt is left out by the filter on the
    // user name.
    EXPECT_EQ(details.count(QStringLiteral("stored password in an unreadable form")), 4)
        << details.join(QLatin1Char('|')).toStdString();
}

} // namespace
