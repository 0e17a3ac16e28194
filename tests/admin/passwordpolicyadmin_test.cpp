// The password policy in the administration window: the new-user dialog,
// the reset and the generated reset of the users page, and the page
// "Política de senhas".
#include "pagesfixture.h"

#include "admin/passwordpolicypage.h"
#include "component/passwordmeter.h"
#include "platform/db/store.h"
#include "store/forcedpasswordchange.h"
#include "store/passwordcheck.h"
#include "store/passwordpolicystore.h"
#include "store/sitepolicy.h"
#include "store/audittrail.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// Types into the administration window's password controls, presses their buttons and compares the
// messages shown with what the store then holds. SetUp saves a policy with one site word before a
// test opens the window, and the tests share that store through s(). Dialog handlers and input
// answers have to be queued before the click that needs them, because the dialog runs inside that
// click. The scripted messages pile up until cleared, so a test that counts them clears the
// earlier ones first.
class PasswordPolicyAdminTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        PasswordPolicy policy;
        // Just the site words are set. The other fields keep their defaults, and the tests below
        // count on the default minimum of 8 characters.
        policy.siteWords = QStringList{QStringLiteral("Acme")};
        PasswordPolicyStore::Save(s(), policy);
    }
    odb::Store &s() { return database->store(); }

    // Runs "Novo Usuário" with name and password typed and OK pressed;
    // records the messages and whether the dialog stayed open with the
    // password selected, then cancels it if it did.
    struct NewUserOutcome {
        // Holds the messages gathered since the caller last cleared the script, so clear it before
        // each run.
        QStringList messages;
        bool stayedOpen = false;
        QString selected;
    };
    // The handler is registered first and runs while the click at the end has the dialog open. It
    // fills the local result by reference, which works because the click returns before the
    // function does.
    NewUserOutcome newUserWith(const QString &name, const QString &password)
    {
        NewUserOutcome out;
        driver.on<TNewUser>([&](TNewUser &d) {
            // As typed: the name, Tab (the name becomes the password), the
            // real name, the password, then a click on OK takes the focus.
            d.DBEdit1->setFocus();
            d.DBEdit1->setText(name);
            d.DBEdit2->setFocus();
            // The real name is the login in capitals, so joao is entered with the real name JOAO.
            d.DBEdit2->setText(name.toUpper());
            d.DBEdit3->setFocus();
            d.DBEdit3->setText(password);
            d.OKBtn->setFocus();
            guarded([&] { d.OKBtnClick(); });
            out.messages = scripted->texts();
            // Visibility alone would not tell a refusal from an accepted dialog still on screen,
            // so the result is looked at too.
            out.stayedOpen = d.isVisible() && d.result() != QDialog::Accepted;
            // The selection has to be read before the dialog is cancelled.
            out.selected = d.DBEdit3->selectedText();
            if (out.stayedOpen)
                d.reject();
        });
        guarded([this] { window->sbNewUserClick(); });
        return out;
    }
};

TEST_F(PasswordPolicyAdminTest, NewUserRefusalsKeepTheDialogOpenAndStoreNothing)
{
    const struct {
        // Both name cases contain joao, the second one in other letter case, and acme meets the
        // stored Acme the same way. Qk7#mP2 contains neither word and is one character short of 8.
        const char *name;
        const char *password;
        int message;
    } cases[] = {
        {"the default password: the name", "joao#2024", 40421},
        {"name in capitals", "JOAO#2024x", 40421},
        {"site word", "acme#2024x", 40422},
        {"seven characters", "Qk7#mP2", 40416},
    };
    openWindow();
    // A refused user must leave no access rights behind either, so the rows are counted before the
    // first attempt.
    const int rightsBefore = count(QStringLiteral("Select count(*) From UAccess"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scripted->clear();
        const NewUserOutcome o = newUserWith(QStringLiteral("joao"), QLatin1String(c.password));
        // Of the messages in the table, 40416 alone takes an argument, the minimum length.
        const QString expected =
            c.message == 40416 ? Catalog::format(40416, QStringLiteral("8")) : Catalog::text(c.message);
        EXPECT_EQ(o.messages, QStringList(expected));
        EXPECT_TRUE(o.stayedOpen);
        // The whole password is selected, so the next thing typed replaces it.
        EXPECT_EQ(o.selected, QLatin1String(c.password));
        // Every case uses the same login, so one stored by mistake would also disturb the cases
        // after it.
        EXPECT_TRUE(userValue(QStringLiteral("joao"), "USER_ID").isNull());
        EXPECT_EQ(count(QStringLiteral("Select count(*) From UAccess")), rightsBefore);
    }
    scripted->clear();
    // This is the refused seven-character password with one more letter. At exactly 8 characters
    // it shows that the minimum itself is accepted.
    const NewUserOutcome ok = newUserWith(QStringLiteral("joao"), QStringLiteral("Qk7#mP2v"));
    EXPECT_FALSE(ok.stayedOpen);
    EXPECT_EQ(storedPassword(QStringLiteral("joao")), QStringLiteral("Qk7#mP2v"));
}

TEST_F(PasswordPolicyAdminTest, GenerateFillsAPasswordThePolicyAcceptsAndShowsItOnce)
{
    openWindow();
    QString generated;
    QStringList words;
    driver.on<TNewUser>([&](TNewUser &d) {
        d.DBEdit1->setText(QStringLiteral("maria"));
        // No focus moves in this test, so the step that follows leaving the name field is called
        // directly.
        d.NomeUsuarioExit(d.DBEdit2);
        d.DBEdit2->setText(QStringLiteral("Maria Clara"));
        auto *meter = d.findChild<TPasswordMeter *>(QStringLiteral("PasswordMeter"));
        // The samples climb the scale: the login itself, then 8 characters of letters and digits,
        // then 16 characters that add symbols.
        for (const char *typed : {"maria", "k3Lp9Qx2", "Qk7#mP2vLwRt5$Zx"}) {
            d.DBEdit3->setText(QLatin1String(typed));
            words << meter->word();
        }
        d.btnGeneratePasswordClick();
        // Read before OK, while the field still holds the generated text, to compare it with the
        // message and the store.
        generated = d.DBEdit3->text();
        guarded([&] { d.OKBtnClick(); });
    });
    guarded([this] { window->sbNewUserClick(); });
    EXPECT_EQ(words, (QStringList{QStringLiteral("Fraca"), QString::fromUtf8("Razoável"),
                                  QStringLiteral("Forte")}));
    ASSERT_FALSE(generated.isEmpty());
    // The generated password is checked against the policy as stored, with the same login and real
    // name as in the dialog.
    EXPECT_TRUE(PasswordCheck(PasswordPolicyStore::Read(s()))
                    .check(generated, QStringLiteral("maria"), QStringLiteral("Maria Clara"))
                    .accepted());
    // Comparing the whole list also proves that no second message repeats the password.
    EXPECT_EQ(scripted->texts(), QStringList(Catalog::format(40429, generated)));
    EXPECT_EQ(storedPassword(QStringLiteral("maria")), generated);
}

TEST_F(PasswordPolicyAdminTest, ResetAsksAgainUntilThePolicyAccepts)
{
    const int ana = addUser(QStringLiteral("anabela"));
    openWindow();
    // One answer for each prompt: curta has 5 characters, ALEBANA is anabela backwards in capitals
    // and counts as the name, and the third passes.
    scripted->answerInputs({QStringLiteral("curta"), QStringLiteral("ALEBANA#24"),
                            QStringLiteral("Qk7#mP2vLw")});
    window->btnChangePasswordClick();
    EXPECT_EQ(scripted->prompts().size(), 3);
    EXPECT_EQ(scripted->texts(),
              (QStringList{Catalog::format(40416, QStringLiteral("8")), Catalog::text(40421),
                           Catalog::text(40004)}));
    EXPECT_EQ(storedPassword(QStringLiteral("anabela")), QStringLiteral("Qk7#mP2vLw"));
    // The accepted reset is known to the administrator: its owner must change it.
    EXPECT_TRUE(ForcedPasswordChange::IsRequired(s(), ana));
    // Cleared so that the second half can tell whether a cancelled reset sets it again.
    ForcedPasswordChange::Clear(s(), ana);
    // Cancelled after a refusal: nothing stored, no change asked for.
    scripted->clear();
    // The empty optional stands for pressing Cancel at the second prompt.
    scripted->answerInputs({QStringLiteral("curta"), std::nullopt});
    window->btnChangePasswordClick();
    EXPECT_EQ(storedPassword(QStringLiteral("anabela")), QStringLiteral("Qk7#mP2vLw"));
    EXPECT_FALSE(ForcedPasswordChange::IsRequired(s(), ana));
}

TEST_F(PasswordPolicyAdminTest, GeneratedResetStoresAnAcceptedPasswordAndAsksForAChange)
{
    const int ana = addUser(QStringLiteral("ana"));
    openWindow();
    window->btnGeneratePasswordClick();
    ASSERT_EQ(scripted->texts().size(), 1);
    const QString shown = scripted->texts().first();
    // The password is shown once, in the message: taken from there.
    const QString mark = QStringLiteral("\x01");
    const QString pattern = Catalog::format(40429, mark);
    const int at = pattern.indexOf(mark);
    ASSERT_GE(at, 0);
    // The length is the message less its fixed text. With a pattern of 7 characters, the mark and
    // 1 more, a message of 18 gives 18 - (9 - 1) = 10 characters from position 7.
    const QString stored = shown.mid(at, shown.size() - (pattern.size() - mark.size()));
    // Building the message again from the extracted text catches a wrong cut.
    EXPECT_EQ(shown, Catalog::format(40429, stored));
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), stored);
    EXPECT_TRUE(PasswordCheck(PasswordPolicyStore::Read(s())).check(stored, QStringLiteral("ana"),
                                                                    QStringLiteral("ana")).accepted());
    EXPECT_TRUE(ForcedPasswordChange::IsRequired(s(), ana));
}

TEST_F(PasswordPolicyAdminTest, PolicyPageSavesWhatItShows)
{
    // The profile exists before the window opens and gives the grid of minimums its single row.
    const int caixa = addProfile(QStringLiteral("Caixa"));
    addUser(QStringLiteral("ana"));
    openWindow();
    TPasswordPolicyPage *page = window->tsPasswordPolicy;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window->PageControl->tabText(window->PageControl->indexOf(page)),
              QString::fromUtf8("Política de senhas"));
    page->Refresh();
    EXPECT_EQ(page->spnMinLength->value(), 8);
    EXPECT_EQ(page->spnMinLength->maximum(), 20);
    EXPECT_TRUE(page->lblLongest->text().contains(QStringLiteral("20")));
    EXPECT_EQ(page->edtSiteWords->toPlainText(), QStringLiteral("Acme"));

    // Raising the length from 8 to 10 makes the policy stricter. Together with the box ticked
    // below, that is why ana must change her password at the end.
    page->spnMinLength->setValue(10);
    page->spnMinClasses->setValue(2);
    page->cbxProfileMinimum->setChecked(true);
    page->cbxChangeWhenStricter->setChecked(true);
    page->edtSiteWords->setPlainText(QStringLiteral("Acme\nOstrel"));
    ASSERT_EQ(page->gridProfileMinimums->rowCount(), 1);
    // The cast is unchecked: column 1 has to hold a spin box, and the assertion above makes sure
    // that row 0 exists.
    static_cast<QSpinBox *>(page->gridProfileMinimums->cellWidget(0, 1))->setValue(14);
    scripted->clear();
    page->sbSavePolicyClick();
    EXPECT_EQ(scripted->texts(), QStringList(Catalog::format(40412, QStringLiteral("1"))));
    const PasswordPolicy stored = PasswordPolicyStore::Read(s());
    EXPECT_EQ(stored.minLength, 10);
    EXPECT_EQ(stored.minClasses, 2);
    EXPECT_EQ(stored.siteWords, (QStringList{QStringLiteral("Acme"), QStringLiteral("Ostrel")}));
    // The profile keeps its own minimum of 14 beside the site's 10.
    EXPECT_EQ(PasswordPolicyStore::ProfileMinimum(s(), caixa), 14);
    EXPECT_TRUE(ForcedPasswordChange::IsRequired(s(), userId(QStringLiteral("ana"))));

    // Words beyond their field: a message, and nothing stored.
    page->edtSiteWords->setPlainText(QString(600, QLatin1Char('w')));
    scripted->clear();
    page->sbSavePolicyClick();
    EXPECT_EQ(scripted->texts(), QStringList(Catalog::format(40433, QStringLiteral("500"))));
    // The two words of the successful save are still there.
    EXPECT_EQ(PasswordPolicyStore::Read(s()).siteWords.size(), 2);
}

// The group "Bloqueio e tempos do site": shows the stored values, saves
// them with its own button (an event per changed value), and refuses a
// value out of range as a whole, keeping what was typed.
TEST_F(PasswordPolicyAdminTest, SiteLockoutAndTimesAreShownSavedAndRefusedOutOfRange)
{
    SitePolicy stored;
    stored.lockoutThreshold = 4;
    // Written before the window opens. Only the threshold differs from the defaults, so the 15 and
    // 365 expected below are default values.
    SitePolicyStore::Write(s(), stored);
    openWindow();
    TPasswordPolicyPage *page = window->tsPasswordPolicy;
    ASSERT_NE(page, nullptr);
    page->Refresh();
    EXPECT_EQ(page->grpSitePolicy->title(), Catalog::text(40840));
    auto *threshold = page->findChild<QSpinBox *>(QStringLiteral("spnLockoutThreshold"));
    auto *window15 = page->findChild<QSpinBox *>(QStringLiteral("spnLockoutWindowMinutes"));
    auto *idle = page->findChild<QSpinBox *>(QStringLiteral("spnIdleLockMinutes"));
    auto *retention = page->findChild<QSpinBox *>(QStringLiteral("spnAuditRetentionDays"));
    ASSERT_TRUE(threshold && window15 && idle && retention);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("lblLockoutThreshold"))->text(), Catalog::text(40841));
    EXPECT_EQ(threshold->value(), 4);
    EXPECT_EQ(window15->value(), 15);
    EXPECT_EQ(retention->value(), 365);

    // Prepending turns the order of Read around, which puts new events at the end. The mid() below
    // can then skip those recorded before the save.
    const auto policyEvents = [this] {
        AuditTrail::Filter filter;
        filter.kind = AuditTrail::kindCode(AuditTrail::Kind::PolicyChanged);
        QStringList details;
        for (const AuditTrail::Event &e : AuditTrail::Read(s(), filter))
            details.prepend(e.detail);
        return details;
    };
    const QStringList before = policyEvents();

    threshold->setValue(3);
    idle->setValue(10);
    scripted->clear();
    page->sbSaveSitePolicy->click();
    EXPECT_EQ(scripted->texts(), QStringList(Catalog::text(40850)));
    // Starting from the stored policy makes the comparison cover the untouched fields as well.
    SitePolicy expected = stored;
    expected.lockoutThreshold = 3;
    expected.idleLockMinutes = 10;
    EXPECT_EQ(SitePolicyStore::Read(s()), expected);
    EXPECT_EQ(policyEvents().mid(before.size()),
              (QStringList{QStringLiteral("LockoutThreshold: 4 -> 3"), QStringLiteral("IdleLockMinutes: 0 -> 10")}));

    // Out of range: the policy's words, nothing written, the fields as typed.
    const struct {
        const char *name;
        QSpinBox *box;
        int value;
        int text;
        // The message quotes the upper limit even when the value is too low: 0 minutes is refused
        // with 1440.
        const char *highest;
    } refused[] = {
        {"a window of no minutes", window15, 0, 40853, "1440"},
        {"a threshold beyond the range", threshold, 101, 40852, "100"},
        {"a retention beyond ten years", retention, 4000, 40856, "3650"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // Puts the stored values back, so that the value refused in the previous case does not
        // spoil this one.
        page->ShowSitePolicy();
        // A spin box clamps to its own range, so that range has to be wider than the policy's for
        // the value to reach the check. The comparison after the click would notice a clamped
        // value.
        c.box->setValue(c.value);
        scripted->clear();
        page->sbSaveSitePolicy->click();
        // The field's own text, with its limit filled in, is the argument of the general refusal
        // message.
        EXPECT_EQ(scripted->texts(),
                  QStringList(Catalog::format(40851, Catalog::format(c.text, QLatin1String(c.highest)))));
        EXPECT_EQ(c.box->value(), c.value);
        EXPECT_EQ(SitePolicyStore::Read(s()), expected);
    }
    // The two events come from the successful save; the refusals add none.
    EXPECT_EQ(policyEvents().size(), before.size() + 2);
}

} // namespace
