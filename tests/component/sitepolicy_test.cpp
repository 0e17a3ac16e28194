// The site's lockout and time settings: kept in the store, read at every
// login, made only stricter by a host's settings; and what an unknown name
// leaves behind.
#include "componentfixture.h"

#include "component/idlelock.h"
#include "component/settingsloader.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/accountstate.h"
#include "store/audittrail.h"
#include "store/securitytables.h"
#include "store/sitepolicy.h"
#include "store/sitesettings.h"
#include "store/unknownname.h"
#include "tests/support/testlocation.h"
#include "texts/catalog.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QSettings>

#include <stdexcept>

namespace {

// The host's log while a test runs.
QStringList &logged()
{
    // Lives as long as the process and is shared by the tests, because the message handler has no
    // object to keep it in. Each test has to empty it first.
    static QStringList lines;
    return lines;
}

// Qt takes a plain function pointer here, so the handler can capture nothing and writes to the
// shared list. While it is installed the messages go nowhere else.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text) { logged().append(text); }

using S = SitePolicy;

} // namespace

class SitePolicyTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        logged().clear();
        // What has been reported is remembered across components. Without forgetting it, a test
        // that expects one line would find none when an earlier test had already caused it.
        SitePolicyStore::ForgetReported();
        m_previousHandler = qInstallMessageHandler(recordMessage);
    }

    void TearDown() override
    {
        // Put back before the fixture is taken down, so messages from the component's destruction
        // reach the usual handler and do not land in the list.
        qInstallMessageHandler(m_previousHandler);
        ComponentFixture::TearDown();
    }

    odb::Store &securityStore() { return component->connection()->store(); }

    // The lines of the host's log that name property.
    int loggedAbout(const char *property) const
    {
        // Counts lines, not occurrences. It matches by substring, so it relies on no property name
        // being part of another one that is logged in the same test.
        int n = 0;
        for (const QString &line : logged())
            n += line.contains(QLatin1String(property)) ? 1 : 0;
        return n;
    }

    // A component loaded from a settings file holding values.
    void loadWithSettings(const QMap<QString, QVariant> &values)
    {
        const QString ini = store->scratchDir() + QStringLiteral("/host.ini");
        {
            // The inner block ends the writer's life before the file is read: QSettings writes out
            // its pending values when it is destroyed.
            QSettings settings(ini, QSettings::IniFormat);
            settings.beginGroup(QStringLiteral("Ostrel1"));
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        makeComponent();
        QSettings settings(ini, QSettings::IniFormat);
        // The reader is handed over without a group set, so Apply has to find the component's
        // group itself.
        TSettingsLoader::Apply(*component, settings);
    }

    void failLogins(const QString &name, int n)
    {
        // Each round is one Login() call with one failure: the wrong password is refused, then the
        // second entry cancels the dialog that comes back.
        for (int i = 0; i < n; ++i) {
            scriptLogins({{name, QStringLiteral("wrong")}, {QString(), QString(), mrCancel}});
            EXPECT_FALSE(component->Login());
        }
    }

    QString policyEvents()
    {
        QStringList parts;
        AuditTrail::Filter filter;
        filter.kind = AuditTrail::kindCode(AuditTrail::Kind::PolicyChanged);
        // Read returns the newest first, so the loop goes backwards and the details are joined in
        // the order the changes were made.
        const auto found = AuditTrail::Read(securityStore(), filter);
        for (auto it = found.crbegin(); it != found.crend(); ++it)
            parts << it->detail;
        return parts.join(QLatin1Char(','));
    }

private:
    QtMessageHandler m_previousHandler = nullptr;
};

// What "stricter" means, setting by setting.
TEST(SitePolicyRules, StricterIsDefinedPerSetting)
{
    struct Case {
        const char *name;
        S::Setting setting;
        int a, b;
        bool stricter;
    };
    // Asks whether a is stricter than b. Zero is the trap: for the lockout threshold and the idle
    // lock it means never and is the weakest, while for the retention it means keeping everything
    // and is the strictest.
    const Case cases[] = {
        {"fewer failures lock sooner", S::LockoutThreshold, 3, 5, true},
        {"more failures are weaker", S::LockoutThreshold, 8, 5, false},
        {"never locking is the weakest", S::LockoutThreshold, 0, 5, false},
        {"any lock beats never", S::LockoutThreshold, 50, 0, true},
        {"a longer window", S::LockoutWindowMinutes, 30, 15, true},
        {"a shorter window", S::LockoutWindowMinutes, 0, 15, false},
        {"a longer lock", S::LockoutMinutes, 60, 15, true},
        {"a longer wait of the superuser", S::SuperuserDelaySeconds, 60, 30, true},
        {"a shorter wait of the superuser", S::SuperuserDelaySeconds, 10, 30, false},
        {"keeping everything is the strictest", S::AuditRetentionDays, 0, 3650, true},
        {"a longer retention", S::AuditRetentionDays, 730, 365, true},
        {"a limit is weaker than keeping all", S::AuditRetentionDays, 3650, 0, false},
        {"a shorter idle lock", S::IdleLockMinutes, 5, 10, true},
        {"an idle lock beats none", S::IdleLockMinutes, 30, 0, true},
        {"no idle lock is the weakest", S::IdleLockMinutes, 0, 10, false},
        {"more warning days", S::ExpiryWarningDays, 14, 7, true},
        {"no warning", S::ExpiryWarningDays, 0, 7, false},
        {"the same value is not stricter", S::LockoutThreshold, 5, 5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S::isStricter(c.setting, c.a, c.b), c.stricter);
    }
}

TEST(SitePolicyRules, TheDefaultsAreTheFormerOnesAndInRange)
{
    const S defaults;
    EXPECT_EQ(defaults.lockout().threshold, 5);
    EXPECT_EQ(defaults.lockout().windowMinutes, 15);
    EXPECT_EQ(defaults.lockout().lockMinutes, 15);
    EXPECT_EQ(defaults.lockout().longestDelaySeconds, 30);
    EXPECT_EQ(defaults.auditRetentionDays, 365);
    EXPECT_EQ(defaults.idleLockMinutes, 0);
    EXPECT_EQ(defaults.expiryWarningDays, 7);
    EXPECT_TRUE(defaults.problem().isEmpty());
    // Each bound is allowed, one past it is refused in the catalog's words.
    for (int i = 0; i < S::SettingCount; ++i) {
        const S::Setting s = S::Setting(i);
        SCOPED_TRACE(qPrintable(S::propertyName(s)));
        // A fresh policy for each setting leaves the others at their defaults, so a problem
        // reported here can only come from the value under test.
        S policy;
        policy.setValue(s, S::lowest(s));
        EXPECT_TRUE(policy.problem().isEmpty());
        policy.setValue(s, S::highest(s));
        EXPECT_TRUE(policy.problem().isEmpty());
        policy.setValue(s, S::highest(s) + 1);
        // The message has to name the upper bound, so that the administrator learns what would be
        // allowed.
        EXPECT_TRUE(policy.problem().contains(QString::number(S::highest(s)))) << qPrintable(policy.problem());
        policy.setValue(s, S::lowest(s) - 1);
        EXPECT_FALSE(policy.problem().isEmpty());
    }
}

// The superuser's wait doubles up to the site's longest.
TEST(SitePolicyRules, SuperuserDelayStopsAtTheLongestWait)
{
    // The wait starts at one second and doubles with each failure: the sixth would give 32 seconds
    // and is held at the default 30. The third gives 4 and stops at 3, while the ninth gives 256
    // and stays below 300. Forty failures must end at the limit, not overflow.
    EXPECT_EQ(AccountState::ProgressiveDelayMs(6), 30000);
    EXPECT_EQ(AccountState::ProgressiveDelayMs(3, 3000), 3000);
    EXPECT_EQ(AccountState::ProgressiveDelayMs(9, 300000), 256000);
    EXPECT_EQ(AccountState::ProgressiveDelayMs(40, 300000), 300000);
}

TEST_F(SitePolicyTest, MissingAndDamagedRowsReadAsTheDefaultsAndAreNamed)
{
    makeComponent();
    odb::Store &s = securityStore();
    QStringList problems, notes;
    // An absent row is normal for a new store: it gives a note, not a problem, and the default
    // applies.
    EXPECT_EQ(SitePolicyStore::Read(s, &problems, &notes), S());
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(notes.size(), int(S::SettingCount));

    // One row that is no number, one number below the allowed range, and one good value. Each row
    // is judged by itself, so the good one counts although its neighbours are damaged.
    SiteSettings::SetValue(s, QStringLiteral("LOCKOUT_THRESHOLD"), QStringLiteral("lots"));
    SiteSettings::SetValue(s, QStringLiteral("LOCKOUT_WINDOW"), QStringLiteral("0"));
    SiteSettings::SetValue(s, QStringLiteral("IDLE_LOCK_MINUTES"), QStringLiteral("12"));
    problems.clear();
    notes.clear();
    S expected;
    expected.idleLockMinutes = 12;
    EXPECT_EQ(SitePolicyStore::Read(s, &problems, &notes), expected);
    ASSERT_EQ(problems.size(), 2) << qPrintable(problems.join(QLatin1Char('\n')));
    EXPECT_TRUE(problems.at(0).contains(QLatin1String("LOCKOUT_THRESHOLD")));
    EXPECT_TRUE(problems.at(1).contains(QLatin1String("LOCKOUT_WINDOW")));
    // The three rows now exist, damaged or not, so they are no longer noted as missing.
    EXPECT_EQ(notes.size(), int(S::SettingCount) - 3);

    // A login on the damaged store applies the defaults: five failures lock.
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    failLogins(QStringLiteral("ana"), 5);
    EXPECT_TRUE(AccountState::IsLocked(s, QStringLiteral("ana")));
}

TEST_F(SitePolicyTest, WriteRecordsOneEventPerChangeAndRefusesOutOfRangeWithNothingWritten)
{
    makeComponent();
    odb::Store &s = securityStore();
    S policy;
    policy.lockoutThreshold = 3;
    policy.auditRetentionDays = 0;
    // Returns how many settings changed. The comparison is with the values in force, so against an
    // empty store the defaults count as the old ones and only two differ.
    EXPECT_EQ(SitePolicyStore::Write(s, policy), 2);
    EXPECT_EQ(SitePolicyStore::Read(s), policy);
    EXPECT_EQ(policyEvents(), QStringLiteral("LockoutThreshold: 5 -> 3,AuditRetentionDays: 365 -> 0"));
    // Every row is there now, and writing the same again changes nothing.
    QStringList notes;
    // Write also stores the settings that did not change, which is why no row is missing
    // afterwards. Problems are not wanted here, and null is accepted for them.
    SitePolicyStore::Read(s, nullptr, &notes);
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_EQ(SitePolicyStore::Write(s, policy), 0);

    // One good change together with one value out of range. The check covers the whole policy
    // before anything is stored, so the good change must not get through alone, nor leave an
    // event.
    S bad = policy;
    bad.idleLockMinutes = 5;
    bad.lockoutMinutes = 0;
    EXPECT_THROW(SitePolicyStore::Write(s, bad), std::invalid_argument);
    EXPECT_EQ(SitePolicyStore::Read(s), policy);
    EXPECT_EQ(policyEvents(), QStringLiteral("LockoutThreshold: 5 -> 3,AuditRetentionDays: 365 -> 0"));
}

// The clerk's attempt: LockoutThreshold=0 in his own settings file.
TEST_F(SitePolicyTest, HostThresholdZeroGetsTheStoresThresholdAndIsLoggedOnce)
{
    loadWithSettings({{QStringLiteral("LockoutThreshold"), 0}});
    EXPECT_EQ(component->LockoutThreshold(), 0); // the property keeps what was set
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    // Four failures do not lock and the fifth does, which pins the threshold to exactly the site's
    // 5.
    failLogins(QStringLiteral("ana"), 4);
    EXPECT_FALSE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));
    failLogins(QStringLiteral("ana"), 1);
    EXPECT_TRUE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));
    // Even the right password is refused now, so the lock is in force and not merely recorded.
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(component->EffectivePolicy().lockoutThreshold, 5);
    // Said once, however many logins applied the site's value instead.
    EXPECT_EQ(loggedAbout("LockoutThreshold"), 1) << qPrintable(logged().join(QLatin1Char('\n')));
}

TEST_F(SitePolicyTest, StricterHostValuesWinAndWeakerOnesAreIgnored)
{
    // Each setting is decided by itself: the result takes the stricter of the host's and the
    // site's value, so a single policy can mix both sources.
    loadWithSettings({{QStringLiteral("LockoutThreshold"), 2},
        {QStringLiteral("LockoutMinutes"), 5},        // weaker than 15: ignored
        {QStringLiteral("IdleLockMinutes"), 20},      // the site has none: stricter
        {QStringLiteral("ExpiryWarningDays"), 0}});   // weaker than 7: ignored
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    failLogins(QStringLiteral("ana"), 2);
    EXPECT_TRUE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));
    const S effective = component->EffectivePolicy();
    EXPECT_EQ(effective.lockoutThreshold, 2);
    EXPECT_EQ(effective.lockoutMinutes, 15);
    EXPECT_EQ(effective.idleLockMinutes, 20);
    EXPECT_EQ(effective.expiryWarningDays, 7);
    // Only a host value that is overruled is logged. The threshold of 2 took effect, so there is
    // nothing to say about it.
    EXPECT_EQ(loggedAbout("LockoutThreshold"), 0);
    EXPECT_EQ(loggedAbout("LockoutMinutes"), 1);
    EXPECT_EQ(loggedAbout("ExpiryWarningDays"), 1);
    // The lock lasts the site's 15 minutes, not the host's 5.
    const QDateTime until = AccountState::LockedUntil(securityStore(), QStringLiteral("ana"));
    // More than 10 minutes left can only come from the 15-minute lock, and the margin allows for
    // the time the test itself takes.
    EXPECT_GT(SecurityClock::now().secsTo(until), 10 * 60);
}

// A change made by an administrator reaches a running workstation at its
// next login: the lockout, the superuser's wait and the idle lock.
TEST_F(SitePolicyTest, TheStoresValueChangedIsUsedAtTheNextLogin)
{
    makeComponent();
    component->SetLockoutThreshold(0); // weaker than any site's: never counts
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(component->idleLock(), nullptr);

    S policy;
    policy.lockoutThreshold = 2;
    policy.superuserDelaySeconds = 3;
    policy.idleLockMinutes = 9;
    // Written to the store without telling the component, as a change from another workstation
    // would arrive. Only a login reads it.
    SitePolicyStore::Write(securityStore(), policy);

    failLogins(QStringLiteral("ana"), 2);
    EXPECT_TRUE(AccountState::IsLocked(securityStore(), QStringLiteral("ana")));
    failLogins(QStringLiteral("master"), 4);
    // The wait before an attempt follows from the failures before it: none for the first, then 1
    // and 2 seconds, and the fourth would wait 4 but stops at the new limit of 3.
    EXPECT_EQ(sleeps, (QList<int>{1000, 2000, 3000}));
    // Four failures are past the threshold of 2, yet the superuser still gets in: that account is
    // slowed down, not locked.
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    ASSERT_NE(component->idleLock(), nullptr);

    // Loosened again: the next login follows.
    policy.idleLockMinutes = 0;
    SitePolicyStore::Write(securityStore(), policy);
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_EQ(component->idleLock(), nullptr);
}

// The clerk's attempt: a password typed into the name box. Nothing of it,
// in any form a word list could be tried against, stays in any table.
TEST_F(SitePolicyTest, UnknownNameLeavesNoFormOfTheTypedTextInAnyTable)
{
    makeComponent();
    const QString typed = QStringLiteral("Tr0ub4dor&3");
    failLogins(typed, 2);

    // The forms to look for: the text, and its digests under every hash and
    // every key the store holds.
    QStringList forms = {typed, typed.toLower()};
    // The first 8 hexadecimal digits are enough: a full digest contains them, and so does one that
    // was stored shortened.
    for (auto algorithm : {QCryptographicHash::Md5, QCryptographicHash::Sha1, QCryptographicHash::Sha256})
        forms << QString::fromLatin1(QCryptographicHash::hash(typed.toUtf8(), algorithm).toHex().left(8));
    odb::Store &s = securityStore();
    {
        odb::Statement keys(s, QStringLiteral("SELECT SECRET FROM %1").arg(SecurityTables::secretsTable()));
        while (keys.step()) {
            // The keys are stored as hexadecimal text and have to be decoded first, or the digests
            // computed here would differ from those made with the real key.
            const QByteArray key = QByteArray::fromHex(keys.raw(0).toString().toLatin1());
            forms << QString::fromLatin1(
                QMessageAuthenticationCode::hash(typed.toUtf8(), key, QCryptographicHash::Sha256).toHex().left(8));
        }
    }
    // The tables are listed from the database itself, so one added later is searched without
    // changing this test.
    const QString tablesSql = TestLocation::onServer()
        ? QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()")
        : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'");
    QStringList tables;
    {
        odb::Statement list(s, tablesSql);
        while (list.step())
            tables << list.raw(0).toString();
    }
    // Guards against an empty or wrong listing, with which the search would pass without looking
    // at anything. Databases differ in the case of the names they report.
    ASSERT_TRUE(tables.contains(SecurityTables::eventsTable(), Qt::CaseInsensitive)) << qPrintable(tables.join(' '));
    int values = 0;
    for (const QString &table : tables) {
        // The name comes from the database's own listing and is put into the statement as text,
        // since a table name cannot be bound as a parameter.
        odb::Statement rows(s, QStringLiteral("SELECT * FROM %1").arg(odb::quoteIdentifier(table)));
        while (rows.step()) {
            for (int c = 0; c < rows.columnCount(); ++c) {
                if (rows.isNull(c))
                    continue;
                const QString text = rows.raw(c).toString();
                ++values;
                for (const QString &form : forms)
                    EXPECT_FALSE(text.contains(form, Qt::CaseInsensitive))
                        << qPrintable(table) << " holds " << qPrintable(text);
            }
        }
    }
    // Shows that the search really compared something.
    EXPECT_GT(values, 0);

    // Still counted, per workstation, and audited as an unknown name.
    AuditTrail::Filter filter;
    filter.kind = AuditTrail::kindCode(AuditTrail::Kind::LoginFailed);
    const auto failed = AuditTrail::Read(s, filter);
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed.first().detail, QStringLiteral("unknown name"));
    EXPECT_EQ(failed.first().workstation, AuditTrail::workstation());
    // Unknown names share one fixed key in place of what was typed, so the event can be counted
    // and displayed without holding the text.
    EXPECT_EQ(failed.first().userName, UnknownName::key());
    EXPECT_TRUE(UnknownName::display(failed.first().userName).startsWith(Catalog::text(40304)));
    // A different text adds to the same count: the two failures above and these three make 5, the
    // default threshold, and lock the shared key.
    failLogins(QStringLiteral("another guess"), 3);
    EXPECT_TRUE(AccountState::IsLocked(s, UnknownName::key()));
}

// A store written by an earlier release: its events keep displaying, and
// the key of their digests goes when the component opens the store.
TEST_F(SitePolicyTest, DigestsOfEarlierReleasesStillDisplayAndLoseTheirKey)
{
    makeComponent();
    odb::Store &s = securityStore();
    const QString old = QStringLiteral("?0123456789abcdef");
    AuditTrail::Record(s, AuditTrail::Kind::LoginFailed, QStringLiteral("unknown name"), old);
    // Puts the key of the old digests into the store as an earlier release would have left it,
    // inside a write transaction of its own.
    s.write([&] {
        odb::Statement st(s, QStringLiteral("INSERT INTO %1 (NAME, SECRET) VALUES (?1, ?2)")
                                 .arg(SecurityTables::secretsTable()));
        st.bindAll({QStringLiteral("unknown-names"), QStringLiteral("00ff")});
        st.step();
    });
    // The display takes the first 8 digits after the question mark. It works on the stored text
    // alone, so the digest need not be computed again and its key is not needed.
    EXPECT_EQ(UnknownName::display(old), Catalog::text(40304) + QStringLiteral(" 01234567"));
    // The key is removed when a component opens the store, so the running one has to go and a new
    // one has to be made.
    destroyComponent();
    makeComponent();
    // A new failure under an unknown name must not bring the key back, so it is made before the
    // key is counted.
    failLogins(QStringLiteral("nobody"), 1);
    // Taken anew from the second component: the earlier reference belongs to the one that was
    // destroyed.
    odb::Store &reopened = securityStore();
    AuditTrail::Filter filter;
    filter.userName = old;
    // The old event is still found under its digest. Only the key is gone, not the history.
    EXPECT_EQ(AuditTrail::Read(reopened, filter).size(), 1);
    odb::Statement left(reopened, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NAME = ?1").arg(SecurityTables::secretsTable()));
    left.bindAll({QStringLiteral("unknown-names")});
    ASSERT_TRUE(left.step());
    EXPECT_EQ(left.int64(0), 0);
}
