/*
 * Checks that the explanation of a user's menu rights, worked out without logging that user in,
 * agrees with the menu a real login leaves. Both sides are reduced to a string of name=letter
 * entries in menu order, realMenu() from the live actions and explained() from the computed list,
 * so one comparison covers items, order and outcomes. The fixture sets some flags as the host
 * would before it makes the component, then registers the items and keeps their ids for granting
 * rights. Further tests check the reasons given, the explanation without a menu and the comparison
 * with the user's profile.
 */
#include "componentfixture.h"

#include "component/menuitem.h"
#include "component/rightsexplanation.h"
#include "texts/catalog.h"

namespace {

// Gives the same letters that walkReal() writes for real actions; the two must stay in step, or
// the strings compared would differ for equal outcomes.
QString letter(ItemOutcome outcome)
{
    switch (outcome) {
    case ItemOutcome::Enabled: return QStringLiteral("E");
    case ItemOutcome::Disabled: return QStringLiteral("D");
    case ItemOutcome::Hidden: break;
    }
    return QStringLiteral("H");
}

// The item's key in the strings compared below: its name, "-" for a
// separator (below the top level).
QString key(const QAction *action, int depth)
{
    // Only separators below the top level become "-"; an action at depth 0 goes by its name even
    // if it is a separator.
    return depth > 0 && MenuItem::isSeparator(action) ? QStringLiteral("-")
                                                     : MenuItem::name(action);
}

// What the real menu lets a user do with each item, in pre-order: hidden
// when it or a menu above is invisible, disabled when it or a menu above
// is greyed, else enabled.
void walkReal(const QAction *action, int depth, const QString &above, QStringList &out)
{
    // Invisible is tested first, so an action that is both invisible and greyed counts as hidden.
    QString own = !action->isVisible() ? QStringLiteral("H")
                : !action->isEnabled() ? QStringLiteral("D")
                                       : QStringLiteral("E");
    // The stricter state wins, with H over D over E. Under a greyed menu an enabled child becomes
    // D, but an invisible child stays H; under a hidden menu everything becomes H.
    if (above == QLatin1String("H") || (above == QLatin1String("D") && own == QLatin1String("E")))
        own = above;
    out << key(action, depth) + QLatin1Char('=') + own;
    // Passes on the combined state, not the action's own flags, so a hidden menu reaches items
    // several levels down.
    for (const QAction *child : MenuItem::children(action))
        walkReal(child, depth + 1, own, out);
}

QString realMenu(const QMenuBar *bar)
{
    QStringList out;
    // Starting from "E" lets the top-level menus keep their own state.
    for (const QAction *action : MenuItem::topLevel(bar))
        walkReal(action, 0, QStringLiteral("E"), out);
    return out.join(QLatin1Char(' '));
}

QString explained(const QList<TItemRight> &items)
{
    QStringList out;
    // The outcome is taken as it stands, with no combining as in walkReal(): the explanation must
    // already have taken the menus above into account.
    for (const TItemRight &item : items)
        out << (item.Separator ? QStringLiteral("-") : item.Name) + QLatin1Char('=')
                   + letter(item.Outcome);
    return out.join(QLatin1Char(' '));
}

// Returns the first item of that name which is not a separator, or null. The pointer leads into
// the caller's list, so it is valid only while that list exists unchanged.
const TItemRight *find(const QList<TItemRight> &items, const QString &name)
{
    for (const TItemRight &item : items) {
        if (item.Name == name && !item.Separator)
            return &item;
    }
    return nullptr;
}

} // namespace

// Shares a menu with host flags already set and a registered id for every item, on which
// addOwner() and explain() build.
class RightsExplanationTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        // Flags the host set at loading: they stay for everybody.
        action(QStringLiteral("actOpen"))->setEnabled(false);
        action(QStringLiteral("mnuSpecial"))->setEnabled(false);
        action(QStringLiteral("actAbout"))->setVisible(false);
        // The component is made after the flags are set, so that it finds them as the host's own
        // state and not as a result of somebody's rights.
        makeComponent();
        for (const QString &name : allItemNames())
            menuIds.insert(name, addProg(name));
    }

    // A user with a profile (hide: HIDE_DISABLE_MENU; -1 none) and rights.
    void addOwner(const QString &name, int hide, const QStringList &granted)
    {
        // A negative hide gives profile 0, meaning none. Otherwise the user gets a profile of the
        // same name.
        const int profile = hide < 0 ? 0 : addProfile(name, hide);
        const int id = addUser(name, QStringLiteral("pw"), profile);
        // grant() is called for denied items too, with false, so a refusal here is an explicit
        // one. Users added with addUser() alone get no such calls.
        for (const QString &item : allItemNames())
            grant(id, menuIds.value(item), granted.contains(item));
    }

    QList<TItemRight> explain(const QString &user)
    {
        // A new object for every call, so nothing worked out for one user is carried over to the
        // next.
        TRightsExplanation explanation(QLatin1String(kDatabaseName), user);
        return explanation.explain(window->menuBar(), component->snapshotCount());
    }

    QHash<QString, int> menuIds;
};

// For every owner and setting, the explanation computed before the login
// names the same outcome for every item as the menu the login leaves.
TEST_F(RightsExplanationTest, AgreesWithTheRealLoginForEveryItem)
{
    // The first list grants actOpen, which the host has disabled, and the second grants actNew
    // without its menu mnuFile. These are the cases where a right alone does not decide the
    // outcome.
    const QStringList wide = {"mnuFile", "actNew", "actOpen", "mnuEdit", "actCopy", "mnuHelp"};
    const QStringList deep = {"actCut", "actNew", "actExit", "mnuSpecial", "actSpecial1"};
    const QStringList topOnly = {"mnuFile", "mnuEdit", "actSpecial2"};
    struct Case {
        const char *user;
        int hide;
        QStringList granted;
    } cases[] = {
        {"hider", 1, wide},      {"greyer", 2, wide},    {"zeroer", 0, wide},
        {"noprof", -1, wide},    {"deephide", 1, deep},  {"deepgrey", 2, deep},
        {"topgrey", 2, topOnly}, {"tophide", 1, topOnly}, {"none", 1, {}},
        {"all", 2, ComponentFixture::allItemNames()},
    };
    for (const Case &c : cases)
        addOwner(QLatin1String(c.user), c.hide, c.granted);

    QStringList users;
    for (const Case &c : cases)
        users << QLatin1String(c.user);
    // The master already exists in the store, so it is explained and logged in without addOwner().
    users << QStringLiteral("master");
    for (const QString &user : users) {
        SCOPED_TRACE(qPrintable(user));
        // Explained while another user's menu is on screen, then compared
        // with the menu of the user's own login.
        const QString before = explained(explain(user));
        const QString password =
            user == QLatin1String("master") ? store->masterPassword() : QStringLiteral("pw");
        ASSERT_TRUE(loginAs(user, password));
        EXPECT_EQ(before, realMenu(window->menuBar()));
        // The user's own login has now changed the actions. The same answer again shows that the
        // explanation rests on the host's flags and the rights, not on what is currently hidden or
        // greyed.
        EXPECT_EQ(explained(explain(user)), before);
    }
}

TEST_F(RightsExplanationTest, ReasonsNameTheRuleThatDecided)
{
    addOwner(QStringLiteral("ana"), 1, {"actNew", "mnuEdit", "actCut"});
    // bia has a profile but no grants, and caio has neither, so the same missing right on actCopy
    // must be explained in two different ways.
    const int grey = addProfile(QStringLiteral("Cinza"), 2);
    addUser(QStringLiteral("bia"), QStringLiteral("pw"), grey);
    addUser(QStringLiteral("caio"), QStringLiteral("pw"), 0);
    const QList<TItemRight> ana = explain(QStringLiteral("ana"));
    const QList<TItemRight> bia = explain(QStringLiteral("bia"));
    const QList<TItemRight> caio = explain(QStringLiteral("caio"));
    const QList<TItemRight> master = explain(QStringLiteral("master"));
    struct Case {
        // A reference, so the lists above must outlive the table; it also avoids a copy for each
        // row.
        const QList<TItemRight> &items;
        const char *name;
        QString reason;
    } cases[] = {
        {ana, "mnuEdit", Catalog::text(40201)},
        {ana, "actCopy", Catalog::text(40202) + "; " + Catalog::format(40205, "ana")},
        {ana, "actNew", Catalog::text(40210) + "; " + Catalog::text(40201)},
        {ana, "actOpen", Catalog::text(40210) + "; " + Catalog::text(40208)},
        {ana, "mnuSpecial", Catalog::text(40208)},
        {ana, "actSpecial1", Catalog::text(40211)},
        {ana, "actAbout", Catalog::text(40209)},
        {bia, "actCopy", Catalog::text(40203) + "; " + Catalog::format(40206, "Cinza")},
        {caio, "actCopy", Catalog::text(40203) + "; " + Catalog::text(40207)},
        {master, "actCopy", Catalog::text(40200)},
    };
    // Two texts joined by "; " give the effect of the menu above or the source of the setting
    // along with the rule itself. actNew is granted to ana but mnuFile is not, so its reason
    // starts with 40210. actOpen is not granted either, yet its second text is the 40208 that
    // mnuSpecial gets: the host's flag is named before the missing right.
    for (const Case &c : cases) {
        const TItemRight *item = find(c.items, QLatin1String(c.name));
        // Stops the test when the item is missing, before the pointer is used.
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(item->Reason, c.reason) << c.name;
    }
    // dora may use File and New only: Exit is hidden, so the tidy pass
    // removes the separator before it.
    addOwner(QStringLiteral("dora"), 1, {"mnuFile", "actNew"});
    const QList<TItemRight> dora = explain(QStringLiteral("dora"));
    bool tidied = false;
    // One separator with that reason is enough; the test does not depend on which one it is.
    for (const TItemRight &item : dora)
        tidied = tidied || (item.Separator && item.Reason == Catalog::text(40213));
    EXPECT_TRUE(tidied) << qPrintable(explained(dora));
}

TEST_F(RightsExplanationTest, RegistryAloneAndUnknownUser)
{
    addOwner(QStringLiteral("ana"), 2, {"actNew"});
    TRightsExplanation explanation(QLatin1String(kDatabaseName), QStringLiteral("ana"));
    // No menu is passed here, so the host's flags play no part: actAbout, invisible in the real
    // menu, comes out as Disabled because ana lacks the right and her profile has the setting 2.
    const QList<TItemRight> items = explanation.explainRegistry();
    ASSERT_EQ(items.size(), allItemNames().size());
    EXPECT_EQ(find(items, QStringLiteral("actNew"))->Outcome, ItemOutcome::Enabled);
    EXPECT_EQ(find(items, QStringLiteral("actAbout"))->Outcome, ItemOutcome::Disabled);
    // The constructor itself must throw, before any explanation is asked for.
    EXPECT_THROW(TRightsExplanation(QLatin1String(kDatabaseName), QStringLiteral("nobody")),
                 EOstrelError);
}

TEST_F(RightsExplanationTest, DifferencesFromTheProfile)
{
    addOwner(QStringLiteral("ana"), 2, {"actNew", "actCut"});
    // Moves the table to ana's row, from which userField() then reads the profile that addOwner()
    // created.
    ASSERT_TRUE(Users->tblUsers->findKey({QStringLiteral("ana")}));
    const int profile = userField("PROFILE_ID")->asInteger();
    odb::Table *t = Users->tblPAccess;
    // Writes one profile row per item, authorized for actNew and actCopy and refused for the
    // others.
    for (const QString &name : allItemNames()) {
        t->append();
        t->fieldByName(QStringLiteral("PROF_ID"))->setAsInteger(profile);
        t->fieldByName(QStringLiteral("MENU_ID"))->setAsInteger(menuIds.value(name));
        t->fieldByName(QStringLiteral("AUTHORIZED"))
            ->setAsBoolean(name == QLatin1String("actNew") || name == QLatin1String("actCopy"));
        t->post();
    }
    TRightsExplanation explanation(QLatin1String(kDatabaseName), QStringLiteral("ana"));
    QStringList differing;
    for (const QString &name : allItemNames()) {
        if (explanation.differsFromProfile(name))
            differing << name;
    }
    // ana has actNew and actCut, the profile actNew and actCopy. actNew agrees as granted and the
    // remaining items as refused, which leaves one difference on each side.
    EXPECT_EQ(differing, QStringList({"actCut", "actCopy"}));
    // A name that was never registered counts as no difference instead of raising an error.
    EXPECT_FALSE(explanation.differsFromProfile(QStringLiteral("unregistered")));
}
