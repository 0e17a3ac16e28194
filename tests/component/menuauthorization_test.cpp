/*
 * Checks how a login turns a user's rights into enabled, greyed or hidden menu items, how leftover
 * separators are tidied, and how the menu's state at loading is recorded and restored. The tidy
 * and snapshot tests call those steps directly on bare menu bars, while the others go through the
 * fixture's component and its store. Loading has to come after the host has set its own flags,
 * because those flags are the ceiling for later logins, the superuser's included. Each login is
 * decided from the loading state, not from what the previous user was left with, so several tests
 * log in more than once on one component.
 */
#include "componentfixture.h"

#include "component/menuauthorization.h"
#include "component/menusnapshot.h"

namespace {

// Builds one submenu from a pattern: "A", "-" (separator), "B*" (hidden
// item), "--" (an item captioned "-" rather than a Qt separator).
QMenu *buildList(QMenuBar *bar, const QStringList &pattern)
{
    QMenu *menu = bar->addMenu(QStringLiteral("Top"));
    menu->setObjectName(QStringLiteral("top"));
    for (const QString &token : pattern) {
        if (token == QLatin1String("-")) {
            menu->addSeparator();
        } else if (token == QLatin1String("--")) {
            // Qt does not count this action as a separator: isSeparator() is false and only the
            // caption marks it, so it covers tidy()'s second way of recognising one.
            menu->addAction(QStringLiteral("-"));
        } else {
            // Only the first character becomes caption and name, so "B*" gives an item "B" and the
            // star serves solely to hide it.
            QAction *a = menu->addAction(token.left(1));
            a->setObjectName(token.left(1));
            a->setVisible(!token.endsWith(QLatin1Char('*')));
        }
    }
    return menu;
}

// The visible items of a list as a pattern ("A - C").
QString visiblePattern(const QMenu *menu)
{
    // Both kinds of separator come out as "-", so a pattern written with "--" is compared with the
    // same expected text as one written with "-".
    QStringList out;
    for (const QAction *a : menu->actions()) {
        if (a->isVisible())
            out << ((a->isSeparator() || a->text() == QLatin1String("-")) ? QStringLiteral("-")
                                                                         : a->text());
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST(MenuTidy, SeparatorCases)
{
    // What must hold after tidying: no visible separator at either end and no two in a row. In "A
    // - B* - C" the hidden B brings two separators together and one of them goes, giving "A - C";
    // in "A - B*" nothing visible follows the separator, giving "A".
    struct Case {
        QStringList pattern;
        QString visible;
    } cases[] = {
        {{"A", "-", "B*", "-", "C"}, "A - C"},
        {{"-", "A", "B", "-"}, "A B"},
        {{"A", "-", "B*"}, "A"},
        {{"A", "-", "B*", "C*"}, "A"},
        {{"A", "-", "-", "-", "B"}, "A - B"},
        {{"-", "-", "A"}, "A"},
        {{"A*", "-", "B"}, "B"},
        {{"A", "--", "B*", "--", "C"}, "A - C"},
        {{"A", "-", "B", "-", "C"}, "A - B - C"},
        {{"-"}, ""},
        {{"A", "B*", "-", "C*"}, "A"},
    };
    for (const Case &c : cases) {
        QMenuBar bar;
        QMenu *menu = buildList(&bar, c.pattern);
        // Separators start visible, as the authorize pass leaves them.
        MenuAuthorization::tidy(&bar);
        EXPECT_EQ(visiblePattern(menu), c.visible) << qPrintable(c.pattern.join(','));
    }
}

TEST(MenuTidy, TopLevelListIsNotTidiedAndHiddenSubmenusAreSkipped)
{
    QMenuBar bar;
    // A lone dash would be hidden in a submenu, as the "-" case above shows, so its staying
    // visible proves that the bar's own list is left out.
    QAction *dash = bar.addAction(QStringLiteral("-"));
    QMenu *top = bar.addMenu(QStringLiteral("S"));
    QMenu *inner = top->addMenu(QStringLiteral("I"));
    QAction *innerSep = inner->addSeparator();
    inner->addAction(QStringLiteral("Y"));
    QMenu *hidden = top->addMenu(QStringLiteral("J"));
    // Hiding the menu action hides the submenu's entry in its parent; the actions inside keep
    // their own flags. Both submenus begin with a separator, so only the visibility of the submenu
    // explains the different results.
    hidden->menuAction()->setVisible(false);
    QAction *hiddenSep = hidden->addSeparator();
    hidden->addAction(QStringLiteral("Z"));
    MenuAuthorization::tidy(&bar);
    EXPECT_TRUE(dash->isVisible());
    EXPECT_FALSE(innerSep->isVisible()); // a visible submenu is tidied
    EXPECT_TRUE(hiddenSep->isVisible()); // a hidden one is not
}

class MenuAuthorizationTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        // Disabled and hidden at loading time: stay so for everybody.
        action(QStringLiteral("actOpen"))->setEnabled(false);
        // This disables the submenu's own entry only. Its children keep their flags, which is why
        // S1 and S2 are expected as E under a D in the patterns below.
        action(QStringLiteral("mnuSpecial"))->setEnabled(false);
        action(QStringLiteral("actAbout"))->setVisible(false);
        // Last on purpose: loading records the flags as they are now, so the three changes above
        // would not count as the host's choice if they were made later.
        makeComponent();
    }
    QStringList states()
    {
        QStringList out;
        for (const QString &name : allItemNames())
            out << name + QLatin1Char('=') + state(name);
        return out;
    }
    // Turns a pattern into the same "name=letter" form as states(), so that a mismatch names the
    // item. The letters are E enabled, D disabled and H hidden, matched by position: the pattern
    // needs one for each name, since at() must not go past its end.
    QStringList expect(const QString &compact)
    {
        // compact: one letter per item of allItemNames()
        QStringList out;
        const QStringList names = allItemNames();
        for (int i = 0; i < names.size(); ++i)
            out << names.at(i) + QLatin1Char('=') + compact.at(i);
        return out;
    }
};

// Being the superuser lifts no flag set by the host: Open and Special stay D and About stays H,
// while everything else is E without any right being registered.
TEST_F(MenuAuthorizationTest, MasterGetsEverythingEnabledAtLoading)
{
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    //                    File New Open Exit Edit Cut Copy Spcl S1 S2 Help About
    EXPECT_EQ(states(), expect("EEDEEEEDEEEH"));
}

TEST_F(MenuAuthorizationTest, ProfileDecidesBetweenHidingAndDisabling)
{
    // Exit and Cut are the refused items that show the difference: H with hide 1 or without a
    // profile, D with 2 and also with 0. Special is not granted either, yet stays D even for
    // "hider", and its children stay E: the state from loading stands there.
    struct Case {
        const char *user;
        int hide; // -1: no profile row
        QString expected;
    } cases[] = {
        {"hider", 1, "EEDHEHEDEEEH"},
        {"greyer", 2, "EEDDEDEDEEEH"},
        {"zeroer", 0, "EEDDEDEDEEEH"},
        {"noprof", -1, "EEDHEHEDEEEH"},
    };
    const QStringList granted = {"mnuFile", "actNew", "actOpen", "mnuEdit", "actCopy", "mnuHelp"};
    // The items are registered once, with the first user. Later users only get rights rows that
    // point to the existing registrations.
    bool registered = false;
    for (const Case &c : cases) {
        const int profile = c.hide < 0 ? 0 : addProfile(QLatin1String(c.user), c.hide);
        const int id = addUser(QLatin1String(c.user), QStringLiteral("pw"), profile);
        if (!registered) {
            registerAndGrant(id, granted);
            registered = true;
        } else {
            for (const QString &name : allItemNames()) {
                // findKey() also moves the table to the row found, and the MENU_ID read next comes
                // from that row, so the two must stay in this order.
                ASSERT_TRUE(Users->tblProgs->findKey({name}));
                grant(id, Users->tblProgs->fieldByName(QStringLiteral("MENU_ID"))->asInteger(),
                      granted.contains(name));
            }
        }
        // The users follow each other on one component, so Exit, hidden for "hider", must come
        // back as merely disabled for "greyer".
        ASSERT_TRUE(loginAs(QLatin1String(c.user), QStringLiteral("pw"))) << c.user;
        EXPECT_EQ(states(), expect(c.expected)) << c.user;
    }
}

// A refused top-level menu does not end the descent: under the greyed Edit, the granted Cut is
// still E and the ungranted Copy is D.
TEST_F(MenuAuthorizationTest, RefusedTopLevelItemStillDecidesItsChildren)
{
    const int profile = addProfile(QStringLiteral("Cinza"), 2);
    const int id = addUser(QStringLiteral("ana"), QStringLiteral("pw"), profile);
    registerAndGrant(id, {"actCut", "actNew"});
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_EQ(state(QStringLiteral("mnuEdit")), QStringLiteral("D"));
    EXPECT_EQ(state(QStringLiteral("actCut")), QStringLiteral("E"));
    EXPECT_EQ(state(QStringLiteral("actCopy")), QStringLiteral("D"));
}

TEST_F(MenuAuthorizationTest, EmptyOrMissingRightsAndUnregisteredItemsAreRefused)
{
    const int id = addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    const int cut = addProg(QStringLiteral("actCut"));
    const int copy = addProg(QStringLiteral("actCopy"));
    grant(id, cut, QVariant());     // empty AUTHORIZED
    // Only "ana" was added here, so id + 1 is a different user's number; the row shows that a
    // right counts by user as well as by item.
    grant(id + 1, copy, true);      // somebody else's right
    addProg(QStringLiteral("actNew")); // registered, no rights row
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_FALSE(component->AccessToMenu(QStringLiteral("actCut")));
    EXPECT_FALSE(component->AccessToMenu(QStringLiteral("actCopy")));
    EXPECT_FALSE(component->AccessToMenu(QStringLiteral("actNew")));
    EXPECT_FALSE(component->AccessToMenu(QStringLiteral("actExit")));
    EXPECT_FALSE(component->AccessToMenu(QStringLiteral("ACTCUT")));
    // Granted after the login, and the next AccessToMenu() already sees it without a new login.
    grant(id, copy, true);
    EXPECT_TRUE(component->AccessToMenu(QStringLiteral("actCopy")));
}

TEST_F(MenuAuthorizationTest, RestrictedUserThenMasterRestoresEverything)
{
    const int id = addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    registerAndGrant(id, {"mnuHelp"});
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    // Makes sure the first login really restricted something, or the comparison after the
    // superuser's login would prove nothing.
    EXPECT_EQ(state(QStringLiteral("mnuFile")), QStringLiteral("H"));
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_EQ(states(), expect("EEDEEEEDEEEH"));
}

TEST_F(MenuAuthorizationTest, FailedLoginLeavesTheMenuAsItWas)
{
    const int id = addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    registerAndGrant(id, {"mnuHelp"});
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    const QStringList restricted = states();
    // Three wrong passwords end Login() by themselves, so no cancelled dialog is scripted after
    // them.
    scriptLogins({{"master", "wrong"}, {"master", "wrong"}, {"master", "wrong"}});
    EXPECT_FALSE(component->Login());
    EXPECT_EQ(states(), restricted);
}

TEST_F(MenuAuthorizationTest, ItemsAddedAfterLoadingAreDecidedFromTheirFlags)
{
    QMenu *file = window->findChild<QMenu *>(QStringLiteral("mnuFile"));
    QAction *late = item(file, "actLate", "Tarde");
    QAction *lateOff = item(file, "actLateOff", "Tarde desligado");
    lateOff->setEnabled(false);
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_TRUE(late->isEnabled());
    EXPECT_FALSE(lateOff->isEnabled()); // no snapshot entry: left as it is
    // Both flags are swapped between the logins. If the first login had stored a state for these
    // items, the second would bring it back; instead each keeps its current flag.
    lateOff->setEnabled(true);
    late->setEnabled(false);
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_TRUE(lateOff->isEnabled());
    EXPECT_FALSE(late->isEnabled());
}

TEST_F(MenuAuthorizationTest, HideMenuAndProfileNameFollowTheProfile)
{
    const int hide = addProfile(QStringLiteral("Esconde"), 1);
    const int grey = addProfile(QStringLiteral("Cinza"), 2);
    addUser(QStringLiteral("ana"), QStringLiteral("pw"), hide);
    addUser(QStringLiteral("bia"), QStringLiteral("pw"), grey);
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    // The answer depends on the profile and not on the name passed: false for a profile with 1,
    // which hides, and true for one with 2, which greys.
    EXPECT_FALSE(component->HideMenu(QStringLiteral("anything")));
    ASSERT_TRUE(loginAs(QStringLiteral("bia"), QStringLiteral("pw")));
    EXPECT_TRUE(component->HideMenu(QString()));
    EXPECT_EQ(component->GetProfileName(grey), QStringLiteral("Cinza"));
    // Profile number 0 stands for having no profile and gives a fixed text instead of a row's
    // name.
    EXPECT_EQ(component->GetProfileName(0), QStringLiteral("Sem Perfil"));
}

// Regression: items without an objectName (QMenu::addAction(text)) shared
// one registry row with an empty name, so one grant enabled them all.
// Loading now refuses such a menu and names the item by its captions.
using MenuNamesTest = ComponentFixture;

TEST_F(MenuNamesTest, LoadingRefusesAMenuItemWithoutANameAndNamesItsCaptions)
{
    struct Case {
        const char *name;
        std::function<void(QMenuBar *)> add;
        // The path expected in the message: captions from the bar downwards joined by " > ",
        // without the mnemonic marks. "&Pedidos" reads "Pedidos", and a doubled "Tr&&s" keeps one
        // ampersand as "Tr&s".
        const char *path;
    };
    const Case cases[] = {
        {"item", [](QMenuBar *bar) {
             bar->findChild<QMenu *>(QStringLiteral("mnuFile"))->addAction(QStringLiteral("&Pedidos"));
         }, "Arquivo > Pedidos"},
        {"submenu", [](QMenuBar *bar) {
             QMenu *edit = bar->findChild<QMenu *>(QStringLiteral("mnuEdit"));
             auto *extra = new QMenu(QStringLiteral("E&xtras"), edit);
             edit->addMenu(extra);
             // The child has a name, so the submenu itself is the only item that can cause the
             // refusal.
             extra->addAction(QStringLiteral("Um"))->setObjectName(QStringLiteral("actUm"));
         }, "Editar > Extras"},
        {"below a submenu", [](QMenuBar *bar) {
             bar->findChild<QMenu *>(QStringLiteral("mnuSpecial"))->addAction(QStringLiteral("Tr&&s"));
         }, "Editar > Especial > Tr&s"},
        {"top level", [](QMenuBar *bar) { bar->addAction(QStringLiteral("Sai&r")); }, "Sair"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a fresh window, since a nameless item left from the case before would
        // be refused as well.
        window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("MainForm"));
        buildMenu(window->menuBar());
        c.add(window->menuBar());
        // Passing false leaves FinishLoading() to the test, so that its exception is caught below.
        makeComponent(false);
        try {
            component->FinishLoading();
            // Records the failure without leaving the function, so the component is still
            // destroyed and the other cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const EOstrelError &error) {
            // The quotes belong to the search: they make the whole path match, not just the end of
            // a longer one.
            EXPECT_TRUE(error.message().contains(QStringLiteral("\"") + QString::fromUtf8(c.path)
                                                 + QStringLiteral("\"")))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("objectName")));
        }
        EXPECT_EQ(component->User(), nullptr);
        // Must happen within the round, before the next one replaces the window the component was
        // made for.
        destroyComponent();
    }
}

// Regression: the restore pass found no snapshot entry for an item without
// a name, so once a restricted login had hidden or disabled it, it stayed
// so for every later login, master's included.
TEST(MenuSnapshotTest, RestoreGivesUnnamedItemsTheirOwnRecordedState)
{
    QMenuBar bar;
    QMenu *top = bar.addMenu(QStringLiteral("Top"));
    top->setObjectName(QStringLiteral("top"));
    QAction *named = top->addAction(QStringLiteral("Named"));
    named->setObjectName(QStringLiteral("named"));
    QAction *first = top->addAction(QStringLiteral("One"));
    QAction *second = top->addAction(QStringLiteral("Two"));
    second->setEnabled(false); // the host's own choice at loading
    const int count = MenuSnapshot::record(&bar);
    // Four entries: the submenu's own action and its three items, named or not.
    ASSERT_EQ(count, 4);

    // What a restricted login leaves behind.
    for (QAction *a : {named, first, second}) {
        a->setEnabled(false);
        a->setVisible(false);
    }
    MenuSnapshot::restore(&bar, count);
    const struct {
        const char *name;
        QAction *item;
        bool enabled;
    } cases[] = {{"named", named, true}, {"first unnamed", first, true}, {"second unnamed", second, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.item->isVisible());
        // "Two" comes back visible but disabled, as it was recorded. Were the unnamed items to
        // share one entry, "One" and "Two" could not end up different.
        EXPECT_EQ(c.item->isEnabled(), c.enabled);
    }
    // An item made after recording, at whatever address, has no entry.
    QAction *late = top->addAction(QStringLiteral("Late"));
    // Disabled so that a wrong match would show: with the entry of "One", for instance, restoring
    // would enable it.
    late->setEnabled(false);
    MenuSnapshot::restore(&bar, count);
    EXPECT_FALSE(late->isEnabled());
}

// Even a registry row with an empty name (left by an older version) grants
// nothing: an item without a name is never authorized on its own.
TEST_F(MenuAuthorizationTest, AnEmptyNameIsNeverGranted)
{
    const int id = addUser(QStringLiteral("ana"), QStringLiteral("pw"));
    // The registration and the right both exist, so the refusal below can only come from the name
    // being empty.
    grant(id, addProg(QString()), true);
    ASSERT_TRUE(loginAs(QStringLiteral("ana"), QStringLiteral("pw")));
    EXPECT_FALSE(component->AccessToMenu(QString()));
}
