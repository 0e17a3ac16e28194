// Accounts marked to change their password at the next login (imported
// users): the login forces the change whatever the profile says, the
// change clears the mark, and the mark belongs to the account, not to its
// name or to a later account with its identifier.
#include "componentfixture.h"

#include "admintool/storeimport.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/forcedpasswordchange.h"
#include "texts/catalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class ForcedPasswordChangeTest : public ComponentFixture
{
protected:
    odb::Store &securityStore() { return component->connection()->store(); }

    bool marked(int userId) { return ForcedPasswordChange::IsRequired(securityStore(), userId); }
    int userId(const QString &name)
    {
        EXPECT_TRUE(users()->findKey({name}));
        return userField("USER_ID")->asInteger();
    }

    // "kind:detail" of the events of name, oldest first.
    QString eventsOf(const QString &name)
    {
        AuditTrail::Filter filter;
        filter.userName = name;
        QStringList out;
        const auto all = AuditTrail::Read(securityStore(), filter);
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            out.append(it->kind + QLatin1Char(':') + it->detail);
        return out.join(QLatin1Char(','));
    }

    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(QDir(input.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir input;
};

// Imported with a password from a file into profiles that would never ask
// for a change (none; one with MUST_CHANGE_PWD off; one whose interval has
// not run out for a user changed today), each user is made to change it at
// the first login, and only there.
TEST_F(ForcedPasswordChangeTest, ImportedUsersChangeThePasswordAtTheFirstLoginWhateverTheProfile)
{
    DialogDriver driver;
    makeComponent();
    addProfile(QStringLiteral("Livre"), 2, false, 0);
    addProfile(QStringLiteral("Prazo"), 2, true, 30);
    writeFile(QStringLiteral("users.csv"),
              "name,real_name,profile,active,expires,expiration_date\r\n"
              "sem,Sem Perfil,,1,0,\r\n"
              "livre,Livre,Livre,1,0,\r\n"
              "prazo,Prazo,Prazo,1,0,\r\n");
    TStoreImport import(component->DatabaseName());
    ASSERT_TRUE(import.load(input.path())) << qPrintable(import.problems().join('\n'));
    ASSERT_TRUE(import.setInitialPassword(QStringLiteral("Troque-1")));
    import.apply();
    // The profile with an interval would force the change anyway for an
    // empty date of last change; a date of today takes that reason away.
    ASSERT_TRUE(users()->findKey({QStringLiteral("prazo")}));
    users()->edit();
    userField("LAST_PWD_CHANGE")->setAsDate(SecurityClock::today());
    users()->post();

    for (const QString name : {"sem", "livre", "prazo"}) {
        SCOPED_TRACE(qPrintable(name));
        const int id = userId(name);
        ASSERT_TRUE(marked(id));
        const QString chosen = QStringLiteral("Nova-") + name;
        driver.change(QStringLiteral("Troque-1"), chosen);
        scripted->clear();
        const int shown = driver.mudaShown();
        ASSERT_TRUE(loginAs(name, QStringLiteral("Troque-1")));
        EXPECT_EQ(scripted->texts(),
                  (QStringList{Catalog::text(40109), Catalog::text(40004)}));
        EXPECT_EQ(driver.mudaShown(), shown + 1);
        EXPECT_EQ(storedPassword(name), chosen);
        EXPECT_FALSE(marked(id));
        EXPECT_EQ(eventsOf(name),
                  QStringLiteral("password_forced:password chosen by an administrator,"
                                 "password_changed:,login_ok:"));

        // The second login asks nothing.
        scripted->clear();
        EXPECT_TRUE(loginAs(name, chosen));
        EXPECT_EQ(scripted->texts(), QStringList());
        EXPECT_EQ(driver.mudaShown(), shown + 1);
    }
    EXPECT_EQ(driver.unexpected(), 0);
    EXPECT_TRUE(driver.idle());
}

TEST_F(ForcedPasswordChangeTest, GivingUpFailsTheLoginAndKeepsTheMark)
{
    DialogDriver driver;
    makeComponent();
    const int id = addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    ForcedPasswordChange::Require(securityStore(), id);
    ForcedPasswordChange::Require(securityStore(), id); // twice is once

    driver.cancelMudaPwd();
    scripted->answerMessages({MbOk, MbNo}); // 40109, then No to 40110
    EXPECT_FALSE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_TRUE(marked(id));
    EXPECT_EQ(storedPassword(QStringLiteral("ana")), QStringLiteral("pw"));

    // The next login asks again; a change there clears the mark.
    driver.change(QStringLiteral("pw"), QStringLiteral("pw2"));
    EXPECT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_FALSE(marked(id));
    EXPECT_EQ(driver.unexpected(), 0);
}

// The mark is the account's: a rename keeps it, a deletion takes it away,
// and a new account given the same identifier starts without it.
TEST_F(ForcedPasswordChangeTest, MarkFollowsARenameAndDiesWithTheAccount)
{
    DialogDriver driver;
    makeComponent();
    const int id = addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    ForcedPasswordChange::Require(securityStore(), id);
    ASSERT_TRUE(users()->findKey({QStringLiteral("ana")}));
    users()->edit();
    userField("USER_NAME")->setAsString(QStringLiteral("ani"));
    users()->post();
    EXPECT_TRUE(marked(id));

    scripted->answerMessages({MbYes, MbOk}); // confirm the deletion, then its notice
    ASSERT_TRUE(users()->findKey({QStringLiteral("ani")}));
    users()->remove();
    EXPECT_FALSE(marked(id));

    // The greatest identifier plus one: the deleted account's.
    EXPECT_EQ(addUser(QStringLiteral("bia"), QStringLiteral("pw")), id);
    scripted->clear();
    EXPECT_TRUE(loginAs(QStringLiteral("bia"), QStringLiteral("pw")));
    EXPECT_EQ(scripted->texts(), QStringList());
    EXPECT_EQ(driver.mudaShown(), 0);
}

// An imported user's first login runs the forced change; that login, the
// user's later ones and a superuser's after them in the same process each
// get the menu their rights give: the superuser every item as the host
// made it.
TEST_F(ForcedPasswordChangeTest, MenuAfterTheForcedChangeThenRestrictedLoginsThenTheSuperuser)
{
    DialogDriver driver;
    action(QStringLiteral("actExit"))->setEnabled(false); // the host's own choice
    makeComponent();
    // Items the host adds once loading has ended: one as it comes, one it
    // disables itself.
    QMenu *file = action(QStringLiteral("mnuFile"))->menu();
    item(file, "actLate", "Tardio");
    item(file, "actLateOff", "Tardio desligado")->setEnabled(false);
    addProfile(QStringLiteral("Caixa"), 1, false, 0); // refused items hidden
    writeFile(QStringLiteral("users.csv"),
              "name,real_name,profile,active,expires,expiration_date\r\n"
              "imp,Importado,Caixa,1,0,\r\n");
    TStoreImport import(component->DatabaseName());
    ASSERT_TRUE(import.load(input.path())) << qPrintable(import.problems().join('\n'));
    ASSERT_TRUE(import.setInitialPassword(QStringLiteral("Troque-1")));
    import.apply();
    registerAndGrant(userId(QStringLiteral("imp")),
                     {"mnuFile", "actNew", "mnuEdit", "actCopy"});
    grant(userId(QStringLiteral("imp")), addProg(QStringLiteral("actLate")), false);
    // "item=state" of every named item of the host's menu, in menu order.
    auto states = [this] {
        QStringList out;
        for (const QString &name : allItemNames() + QStringList{"actLate", "actLateOff"})
            out << name + QLatin1Char('=') + state(name);
        return out.join(QLatin1Char(' ')).toStdString();
    };
    const std::string restricted = (
        "mnuFile=E actNew=E actOpen=H actExit=D mnuEdit=E actCut=H actCopy=E mnuSpecial=H "
        "actSpecial1=H actSpecial2=H mnuHelp=H actAbout=H actLate=H actLateOff=D");
    const std::string everything = (
        "mnuFile=E actNew=E actOpen=E actExit=D mnuEdit=E actCut=E actCopy=E mnuSpecial=E "
        "actSpecial1=E actSpecial2=E mnuHelp=E actAbout=E actLate=E actLateOff=D");

    driver.change(QStringLiteral("Troque-1"), QStringLiteral("Nova-1"));
    ASSERT_TRUE(loginAs(QStringLiteral("imp"), QStringLiteral("Troque-1")));
    EXPECT_EQ(states(), restricted) << "after the forced change";
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(loginAs(QStringLiteral("imp"), QStringLiteral("Nova-1")));
        EXPECT_EQ(states(), restricted) << "restricted login " << i;
    }
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_EQ(states(), everything);
    EXPECT_EQ(driver.unexpected(), 0);
}

