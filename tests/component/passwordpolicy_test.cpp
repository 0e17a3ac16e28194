/*
 * Drives the password change dialog under a site policy and checks what the person is told,
 * whether the dialog stays open and what the store holds afterwards. SetUp saves the policy and
 * adds two accounts with the same old password, one of them under a profile with a longer minimum.
 * attempt() logs in, fills in the dialog from a callback that runs while it is open, and returns
 * what it saw there. The refusals go through it in two languages, and an accepted change is
 * checked by the messages and stored password left after the dialog has closed. Two further tests
 * cover the strength meter and a store whose policy has been deleted.
 */
#include "componentfixture.h"

#include "component/passwordmeter.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/passwordpolicystore.h"
#include "texts/catalog.h"

#include <QLabel>
#include <QProgressBar>

namespace {

// The site's policy: the defaults with two site words, at most three equal
// characters in a row and a longer minimum for the profile "Caixa".
class PasswordPolicyChangeTest : public ComponentFixture
{
protected:
    // The policy is saved after makeComponent(), so the tests also depend on the component
    // honouring a policy that was stored after it was created.
    void SetUp() override
    {
        ComponentFixture::SetUp();
        makeComponent();
        odb::Store &s = Users->tblUsers->database()->store();
        PasswordPolicy policy;
        // The refusal table tries "acme2024xyz" against "Acme", so site words have to match
        // whatever their case.
        policy.siteWords = QStringList{QStringLiteral("Acme"), QStringLiteral("Ostrel")};
        // Three in a row are still allowed; the "aaaa" of the refusal table is one too many.
        policy.maxRepeat = 3;
        policy.profileMinimum = true;
        PasswordPolicyStore::Save(s, policy);
        caixa = addProfile(QStringLiteral("Caixa"), 2);
        PasswordPolicyStore::SetProfileMinimum(s, caixa, 12);
        addUser(QStringLiteral("joaosilva"), kOld);
        addUser(QStringLiteral("caixa1"), kOld, caixa);
    }
    void TearDown() override
    {
        // The language is set through a static call and outlives the fixture. The refusal test
        // ends in English, while other tests here compare Portuguese texts.
        Catalog::setLanguage(QStringLiteral("pt_BR"));
        ComponentFixture::TearDown();
    }

    // What the dialog showed just after OK. If the callback never runs, stayedOpen remains false
    // and the messages stay empty.
    struct Attempt {
        QStringList messages;
        bool stayedOpen = false;
        QString selected;
    };
    // Logs name in, types newPwd into the change dialog and presses OK;
    // records what OK said and whether the dialog stayed open with the
    // new password selected, then cancels.
    Attempt attempt(const QString &name, const QString &newPwd)
    {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(loginAs(name, kOld));
        scripted->clear();
        Attempt out;
        DialogDriver driver;
        driver.onMudaPwd([&](TMudaPwd &d) {
            d.SenhaAntiga->setText(kOld);
            d.Password1->setText(newPwd);
            d.Password2->setText(newPwd);
            d.OKBtnClick();
            // Copied right after OK, so a message given once the dialog has closed is not in it.
            // The tests of accepted changes read scripted->texts() instead.
            out.messages = scripted->texts();
            out.stayedOpen = d.isVisible() && d.result() != QDialog::Accepted;
            out.selected = d.Password1->selectedText();
            // Only an open dialog is cancelled: after an accepted change, reject() would set the
            // result back to Rejected.
            if (out.stayedOpen)
                d.reject();
        });
        component->ChangeUserPassword();
        return out;
    }

    // Ten characters, fewer than the twelve caixa1 needs for a new password. Its logins still
    // succeed, because the minimum is applied when a password is changed.
    const QString kOld = QStringLiteral("Old#Pass9x");
    int caixa = 0;
};

struct RefusalCase {
    const char *name;
    const char *user;
    const char *password;
    const char *portuguese;
    const char *english;
};

// The length cases sit one below their limits: "Qk7#mP2" has 7 characters against 8, and
// "Qk7#mP2vLwR" has 11 against 12. "avlisoaoj" is joaosilva read backwards.
const RefusalCase kRefusals[] = {
    {"too short", "joaosilva", "Qk7#mP2", "Senha curta demais: use pelo menos 8 caracteres.",
     "Password too short: use at least 8 characters."},
    {"too simple", "joaosilva", "abcdefgh",
     "Senha simples demais: misture mais tipos de caracteres e evite sequências.",
     "Password too simple: mix more kinds of characters and avoid sequences."},
    {"repeated", "joaosilva", "aaaab7Kq#", "Senha com caracteres iguais seguidos demais.",
     "Password has too many identical characters in a row."},
    {"dictionary word", "joaosilva", "password1", "Senha baseada em uma palavra do dicionário.",
     "Password is based on a dictionary word."},
    {"user name", "joaosilva", "joaosilva", "Senha contém o nome do usuário.",
     "Password contains the user name."},
    {"user name reversed", "joaosilva", "avlisoaoj", "Senha contém o nome do usuário.",
     "Password contains the user name."},
    {"user name in capitals", "joaosilva", "JOAOSILVA7", "Senha contém o nome do usuário.",
     "Password contains the user name."},
    {"site word", "joaosilva", "acme2024xyz", "Senha contém uma palavra proibida pelo site.",
     "Password contains a word the site refuses."},
    {"profile minimum", "caixa1", "Qk7#mP2vLwR",
     "Senha curta demais: use pelo menos 12 caracteres.",
     "Password too short: use at least 12 characters."},
};

// Each refusal says why in one sentence of the catalog's language, keeps
// the dialog open with the new password selected, and stores nothing.
TEST_F(PasswordPolicyChangeTest, RefusalsSayWhyInBothLanguagesAndStoreNothing)
{
    for (const char *language : {"pt_BR", "en"}) {
        Catalog::setLanguage(QLatin1String(language));
        for (const RefusalCase &c : kRefusals) {
            SCOPED_TRACE(std::string(language) + ": " + c.name);
            // Counted anew for each case, so a history row added by one refusal is reported under
            // that case.
            const int historyBefore = historyRows();
            const Attempt a = attempt(QLatin1String(c.user), QString::fromUtf8(c.password));
            const char *expected = QLatin1String(language) == QLatin1String("en") ? c.english
                                                                                 : c.portuguese;
            // Comparing the whole list also proves that a single message was given, even where a
            // password might break more than one rule.
            EXPECT_EQ(a.messages, QStringList(QString::fromUtf8(expected)));
            EXPECT_TRUE(a.stayedOpen);
            EXPECT_EQ(a.selected, QString::fromUtf8(c.password));
            EXPECT_EQ(storedPassword(QLatin1String(c.user)), kOld);
            EXPECT_EQ(historyRows(), historyBefore);
            // The user object in memory must keep the old password as well, not just the row in
            // the store.
            EXPECT_EQ(component->User()->Password, kOld);
        }
    }
}

TEST_F(PasswordPolicyChangeTest, BoundaryLengthsAndTheProfileMinimumAccept)
{
    // Each is the password from the matching length refusal with one more character: 7 + 1 = 8 and
    // 11 + 1 = 12.
    const struct {
        const char *user;
        const char *password;
    } accepted[] = {
        {"joaosilva", "Qk7#mP2v"}, // the site's minimum
        {"caixa1", "Qk7#mP2vLwRt"}, // the profile's
    };
    for (const auto &c : accepted) {
        SCOPED_TRACE(c.user);
        const Attempt a = attempt(QLatin1String(c.user), QLatin1String(c.password));
        EXPECT_FALSE(a.stayedOpen);
        EXPECT_EQ(scripted->texts(), QStringList(QString::fromUtf8("Mudança de senha efetuada")));
        EXPECT_EQ(storedPassword(QLatin1String(c.user)), QLatin1String(c.password));
    }
}

// The meter under the new password: its three words as the person types,
// in text and in the bar's accessible name; never the password itself.
TEST_F(PasswordPolicyChangeTest, MeterShowsThreeWordsAsThePersonTypes)
{
    ASSERT_TRUE(loginAs(QStringLiteral("joaosilva"), kOld));
    QStringList seen;
    QStringList accessible;
    DialogDriver driver;
    // The callback fills both lists while the dialog is open, and they are compared after
    // ChangeUserPassword() has returned.
    driver.onMudaPwd([&](TMudaPwd &d) {
        TPasswordMeter *meter = d.findChild<TPasswordMeter *>(QStringLiteral("PasswordMeter"));
        ASSERT_NE(meter, nullptr);
        // The empty text comes first and has to give an empty word, so four entries show three
        // different words.
        for (const char *typed : {"", "Qk7", "k3Lp9Qx2", "Qk7#mP2vLwRt5$Zx"}) {
            d.Password1->setText(QLatin1String(typed));
            seen << meter->word();
            accessible << meter->pbStrength->accessibleName();
            // Every string contains the empty one, so the empty entry is exempted; otherwise the
            // check would fail on it.
            EXPECT_FALSE(meter->lblStrength->text().contains(QLatin1String(typed))
                         && *typed != '\0');
        }
        EXPECT_EQ(meter->value() > 66, true);
        d.reject();
    });
    component->ChangeUserPassword();
    EXPECT_EQ(seen, (QStringList{QString(), QStringLiteral("Fraca"), QString::fromUtf8("Razoável"),
                                 QStringLiteral("Forte")}));
    EXPECT_EQ(accessible.last(), QString::fromUtf8("Força da senha: Forte"));
}

// A store without a policy (made before there was one) judges nothing.
TEST_F(PasswordPolicyChangeTest, AStoreWithoutAPolicyJudgesNothing)
{
    odb::Store &s = Users->tblUsers->database()->store();
    // Deleted after SetUp has saved it, so the change that follows finds no policy rows. The
    // single character "x" would break the site's minimum of 8 if the policy still applied.
    odb::Statement(s, QStringLiteral("DELETE FROM pwdpolicy")).step();
    const Attempt a = attempt(QStringLiteral("joaosilva"), QStringLiteral("x"));
    EXPECT_FALSE(a.stayedOpen);
    EXPECT_EQ(scripted->texts(), QStringList(QString::fromUtf8("Mudança de senha efetuada")));
    EXPECT_EQ(storedPassword(QStringLiteral("joaosilva")), QStringLiteral("x"));
}

} // namespace
