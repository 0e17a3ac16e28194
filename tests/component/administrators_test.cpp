// Only administrators administer: UsersAdm opens the administration window
// for the superuser and for people of an administering profile, and for
// nobody else; an upgraded store takes its first administering profiles,
// once, from the rights to the menu item that opens the window.
#include "componentfixture.h"

#include "admin/usersadministration.h"
#include "component/administratorseed.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/administrators.h"
#include "store/audittrail.h"
#include "store/sitesettings.h"
#include "texts/catalog.h"

#include <QApplication>

namespace {

class AdministratorsTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        // Closes the administration window as soon as it is up, and counts it.
        m_closer.setInterval(2);
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            auto *admin = qobject_cast<TUsersAdministration *>(QApplication::activeModalWidget());
            if (admin && admin->isVisible() && !m_closing) {
                m_closing = true;
                ++opened;
                admin->close();
                m_closing = false;
            }
        });
        m_closer.start();
        // The host's item for the administration, under "Ajuda".
        QMenu *help = window->findChild<QMenu *>(QStringLiteral("mnuHelp"));
        adminItem = item(help, "actAdmin", "Administração");
    }

    odb::Store &securityStore() { return component->connection()->store(); }

    // A profile's right to a registered item.
    void grantProfile(int profileId, int menuId, bool authorized)
    {
        odb::Table *t = Users->tblPAccess;
        t->append();
        t->fieldByName(QStringLiteral("PROF_ID"))->setAsInteger(profileId);
        t->fieldByName(QStringLiteral("MENU_ID"))->setAsInteger(menuId);
        t->fieldByName(QStringLiteral("AUTHORIZED"))->setAsBoolean(authorized);
        t->post();
    }

    // Opens the administration through the item, as the host wires it:
    // the component receives the item's signal. Returns the messages shown.
    QStringList openThroughItem()
    {
        scripted->clear();
        QMetaObject::Connection c =
            QObject::connect(adminItem, &QAction::triggered, component, &TOstrel::UsersAdm);
        // The item may be disabled for the person; its signal is what the
        // host's slot would get.
        emit adminItem->triggered(false);
        QObject::disconnect(c);
        return scripted->texts();
    }
    QStringList openDirectly()
    {
        scripted->clear();
        component->UsersAdm();
        return scripted->texts();
    }

    QString seedEvents()
    {
        QStringList out;
        const auto all = AuditTrail::Read(securityStore(), {});
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->detail.contains(QLatin1String("seeded")))
                out.append(QStringLiteral("%1(%2:%3)").arg(it->kind, it->userName, it->detail));
        return out.join(QLatin1Char(','));
    }

    QAction *adminItem = nullptr;
    int opened = 0;

private:
    QTimer m_closer;
    bool m_closing = false;
};

TEST_F(AdministratorsTest, OnlyTheSuperuserAndAdministeringProfilesOpenTheWindow)
{
    makeComponent();
    const int gerencia = addProfile(QStringLiteral("Gerência"), 1);
    const int caixa = addProfile(QStringLiteral("Caixa"), 1);
    addUser(QStringLiteral("gil"), QStringLiteral("pw"), gerencia);
    addUser(QStringLiteral("ana"), QStringLiteral("pw"), caixa);
    Administrators::SetAdministering(securityStore(), gerencia, true);

    struct Case {
        const char *who;
        const char *password;
        bool opens;
    };
    const Case cases[] = {
        {"master", nullptr, true},
        {"gil", "pw", true},
        {"ana", "pw", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        const QString password = c.password ? QString::fromUtf8(c.password) : store->masterPassword();
        ASSERT_TRUE(loginAs(QString::fromUtf8(c.who), password));
        opened = 0;
        const QStringList messages = openDirectly();
        EXPECT_EQ(opened, c.opens ? 1 : 0);
        EXPECT_EQ(messages, c.opens ? QStringList() : QStringList{Catalog::text(40820)});
        EXPECT_EQ(UsersAdministration, nullptr);
    }

    // An administering profile's mark withdrawn: its people no longer open it.
    Administrators::SetAdministering(securityStore(), gerencia, false);
    ASSERT_TRUE(loginAs(QStringLiteral("gil"), QStringLiteral("pw")));
    opened = 0;
    EXPECT_EQ(openDirectly(), QStringList{Catalog::text(40820)});
    EXPECT_EQ(opened, 0);
}

TEST_F(AdministratorsTest, TheRefusalSpeaksTheCatalogsLanguage)
{
    makeComponent();
    addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    Catalog::setLanguage(QStringLiteral("en"));
    const QStringList messages = openDirectly();
    Catalog::setLanguage(QStringLiteral("pt_BR"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Only a user administrator")));
    EXPECT_EQ(scripted->messages().first().kind, MessageKind::Warning);
}

// An upgraded store has no administering profile. The first opening
// through the item, by a person whose profile holds a right to it, marks
// every such profile, once, with one event; people of other profiles, and
// openings not made through an item, seed nothing.
TEST_F(AdministratorsTest, AnUpgradedStoreTakesItsAdministratorsFromTheItemsRightsOnce)
{
    makeComponent();
    const int adminMenu = addProg(QStringLiteral("actAdmin"));
    const int otherMenu = addProg(QStringLiteral("actNew"));
    const int gerencia = addProfile(QStringLiteral("Gerência"), 1);
    const int suporte = addProfile(QStringLiteral("Suporte"), 1);
    const int caixa = addProfile(QStringLiteral("Caixa"), 1);
    grantProfile(gerencia, adminMenu, true);
    grantProfile(suporte, adminMenu, true);
    grantProfile(caixa, adminMenu, false);
    grantProfile(caixa, otherMenu, true);
    addUser(QStringLiteral("gil"), QStringLiteral("pw"), gerencia);
    addUser(QStringLiteral("ana"), QStringLiteral("pw"), caixa);
    addUser(QStringLiteral("sil"), QStringLiteral("pw"), suporte);
    ASSERT_FALSE(AdministratorSeed::IsSeeded(securityStore()));

    // Given: a person without the right, through the item: refused, nothing seeded.
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(openThroughItem(), QStringList{Catalog::text(40820)});
    EXPECT_FALSE(AdministratorSeed::IsSeeded(securityStore()));
    // A person with the right, but not through the item: nothing seeded either.
    ASSERT_TRUE(loginAs(QStringLiteral("gil"), QStringLiteral("pw")));
    EXPECT_EQ(openDirectly(), QStringList{Catalog::text(40820)});
    EXPECT_TRUE(Administrators::AdministeringProfiles(securityStore()).isEmpty());
    EXPECT_EQ(opened, 0);

    // When: the same person through the item.
    EXPECT_TRUE(openThroughItem().isEmpty());
    // Then: every profile granted the item administers, and the window opened.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Administrators::AdministeringProfiles(securityStore()), (QList<int>{gerencia, suporte}));
    EXPECT_TRUE(AdministratorSeed::IsSeeded(securityStore()));
    EXPECT_EQ(seedEvents(), QStringLiteral("profile_changed(gil:administering profiles seeded from "
                                           "menu item actAdmin: Gerência, Suporte)"));

    // Never again: a mark withdrawn since stays withdrawn.
    Administrators::SetAdministering(securityStore(), suporte, false);
    ASSERT_TRUE(loginAs(QStringLiteral("sil"), QStringLiteral("pw")));
    EXPECT_EQ(openThroughItem(), QStringList{Catalog::text(40820)});
    EXPECT_EQ(Administrators::AdministeringProfiles(securityStore()), QList<int>{gerencia});
    EXPECT_EQ(seedEvents().count(QLatin1String("seeded")), 1);
}

TEST_F(AdministratorsTest, TheSuperusersFirstOpeningThroughTheItemSeedsToo)
{
    makeComponent();
    const int adminMenu = addProg(QStringLiteral("actAdmin"));
    const int gerencia = addProfile(QStringLiteral("Gerência"), 1);
    grantProfile(gerencia, adminMenu, true);
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    // Opened directly first: the window opens, the store stays unseeded.
    EXPECT_TRUE(openDirectly().isEmpty());
    EXPECT_FALSE(AdministratorSeed::IsSeeded(securityStore()));
    EXPECT_TRUE(openThroughItem().isEmpty());
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(Administrators::AdministeringProfiles(securityStore()), QList<int>{gerencia});
    EXPECT_EQ(SiteSettings::Value(securityStore(), AdministratorSeed::SeededSetting()), QStringLiteral("1"));
}

} // namespace
