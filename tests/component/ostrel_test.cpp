/*
 * Follows a TOstrel component from construction to destruction: which owners it accepts, the
 * single run-mode instance, design mode, the side effects of its properties, the checks at the end
 * of loading, store errors, the recorded menu and the automatic login. Tests that pass false to
 * makeComponent set properties first and then load by themselves, because FinishLoading runs the
 * checks, records the menu and may log in. The global Users exists while a run-mode component
 * does, so several tests watch it to see whether the slot is taken. Refusals are expected as
 * EOstrelError, often with their exact text.
 */
#include "componentfixture.h"

#include "component/menusnapshot.h"
#include "component/settingsloader.h"
#include "platform/db/database.h"
#include "platform/db/session.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// A component class derived from TOstrel: not counted for design names.
class TDerivedOstrel : public TOstrel
{
    Q_OBJECT
public:
    using TOstrel::TOstrel;
};

// Returns the text of the EOstrelError that fn throws. The marker returned when nothing is thrown
// matches no expected message, so the comparison fails legibly; an exception of another type
// passes through to the test.
QString messageOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const EOstrelError &error) {
        return error.message();
    }
    return QStringLiteral("<no EOstrelError>");
}

} // namespace

using OstrelTest = ComponentFixture;

TEST_F(OstrelTest, OwnerMustBeAForm)
{
    QObject plain;
    // Having a parent makes this widget a child and not a window, so it fails on that point
    // although it is a QWidget.
    QWidget child(window.get()); // a widget, but not a window
    const QList<QObject *> owners = {nullptr, &plain, &child};
    for (QObject *owner : owners) {
        EXPECT_THROW(TOstrel component(owner), EOstrelError);
        if (owner) {
            // When a constructor throws, its QObject base is still destroyed and detaches from the
            // parent, so the refused owner must have no such child left.
            EXPECT_TRUE(owner->findChildren<TOstrel *>().isEmpty());
        }
    }
    // A refused construction must not occupy the run-mode slot, or the component made next would
    // be refused too.
    EXPECT_EQ(Users, nullptr);
    // A form is accepted, and afterwards a run-mode component is possible.
    TOstrel *ok = makeComponent(false);
    EXPECT_EQ(ok->parent(), window.get());
    EXPECT_EQ(ok->Menu(), window->menuBar());
}

TEST_F(OstrelTest, SecondRunModeComponentIsRefusedAndTheFirstKeepsWorking)
{
    TOstrel *first = makeComponent();
    TUsers *module = Users;
    QWidget otherForm;
    // The second form would be a valid owner, so this refusal comes from the component that exists
    // already.
    EXPECT_THROW(TOstrel second(&otherForm), EOstrelError);
    // The failed attempt must neither replace nor clear the module of the first component; the
    // login below shows that it still works.
    EXPECT_EQ(Users, module);
    EXPECT_TRUE(otherForm.findChildren<TOstrel *>().isEmpty());
    EXPECT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_EQ(first->User()->UserName, QStringLiteral("master"));
}

// Destruction clears Users. Without that, the second makeComponent would be refused like a second
// instance.
TEST_F(OstrelTest, RunModeSlotIsFreedWhenTheComponentGoes)
{
    makeComponent(false);
    destroyComponent();
    EXPECT_EQ(Users, nullptr);
    EXPECT_NO_THROW(makeComponent());
}

TEST_F(OstrelTest, DesignModeNamesConnectionsAndSkipsTheModule)
{
    QWidget form;
    auto *a = new TOstrel(&form, TOstrel::Mode::Design);
    // The number is one more than the plain TOstrel objects already on the form. The first finds
    // none and gets 1; the derived one finds one and gets 2; the last finds the same one, as the
    // derived is skipped, and gets 2 again.
    auto *derived = new TDerivedOstrel(&form, TOstrel::Mode::Design);
    auto *b = new TOstrel(&form, TOstrel::Mode::Design);
    EXPECT_EQ(a->DatabaseName(), QStringLiteral("dbUsers1"));
    EXPECT_EQ(derived->DatabaseName(), QStringLiteral("dbUsers2"));
    EXPECT_EQ(b->DatabaseName(), QStringLiteral("dbUsers2"));
    EXPECT_EQ(Users, nullptr);
    EXPECT_TRUE(a->isDesigning());
    // Design mode never touches tables or users.
    a->SetDatabaseDir(QStringLiteral("/nonexistent"));
    a->SetPassword(QStringLiteral("x"));
    // With this directory a run-mode component would fail to open its tables. In design mode the
    // call must do nothing.
    EXPECT_NO_THROW(a->OpenTables());
    a->FinishLoading();
    // Loading in design mode creates no user record, and the login is refused with an error.
    EXPECT_EQ(a->User(), nullptr);
    EXPECT_THROW(a->Login(), EOstrelError);
    a->SetPassword(QString());
}

// The order is part of the behaviour, since stored settings are applied in it. Moving a property
// declaration changes which setter runs first.
TEST_F(OstrelTest, PropertiesInDeclarationOrder)
{
    const QMetaObject &meta = TOstrel::staticMetaObject;
    QStringList names;
    // Starting at the offset leaves out what QObject declares, such as objectName.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names << QLatin1String(meta.property(i).name());
    // The seven of the component come first, the account-security settings
    // after them, then the second factor's handler.
    EXPECT_EQ(names, (QStringList{"UseAppDir", "AutoLogin", "DatabaseName", "DatabaseDir",
                                  "Password", "Menu", "OnLogin", "LockoutThreshold",
                                  "LockoutWindowMinutes", "LockoutMinutes", "AuditRetentionDays",
                                  "ExpiryWarningDays", "RememberUserName", "IdleLockMinutes",
                                  "OnSecondFactor", "CloseOnSessionEnd"}));
}

// The session keeps a list of scrambled table passwords. Setting a new one takes the old entry out
// and puts the new one in, while the getter returns the plain text unchanged.
TEST_F(OstrelTest, PasswordRoundTripAndSessionList)
{
    makeComponent(false);
    odb::Session &session = odb::Session::instance();
    const QString first = store->tablePassword();
    EXPECT_TRUE(session.passwords().contains(Scrambler::Scramble(first)));
    const QStringList before = session.passwords();
    component->SetPassword(first); // same again: list untouched
    EXPECT_EQ(session.passwords(), before);
    // Outer blanks, accented letters and mixed case must all come back as given, so no trimming or
    // case folding may happen on the way.
    const QStringList values = {QStringLiteral("outra"), QStringLiteral(" com brancos "),
                                QStringLiteral("Ação"), QStringLiteral("MiXeD")};
    QString previous = first;
    for (const QString &value : values) {
        component->SetPassword(value);
        EXPECT_EQ(component->GetPassword(), value);
        EXPECT_EQ(component->property("Password").toString(), value);
        EXPECT_FALSE(session.passwords().contains(Scrambler::Scramble(previous)));
        EXPECT_TRUE(session.passwords().contains(Scrambler::Scramble(value)));
        previous = value;
    }
    destroyComponent();
    // The session outlives the component, so the last password has to be taken out of its list on
    // destruction.
    EXPECT_FALSE(session.passwords().contains(Scrambler::Scramble(previous)));
}

// UseAppDir only decides how the next change of directory is turned into PATH. Setting the flag
// does not touch a directory set before.
TEST_F(OstrelTest, UseAppDirIsReadWhenDatabaseDirIsWritten)
{
    makeComponent(false);
    component->SetPassword(QString()); // nothing opens while the directory moves
    const QString appDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    component->SetDatabaseDir(QStringLiteral("dados"));
    EXPECT_EQ(component->connection()->param(QStringLiteral("PATH")), QStringLiteral("dados"));
    component->SetUseAppDir(true); // no effect until the directory changes
    // The same text counts as no change, so the flag is not looked at and PATH stays relative.
    component->SetDatabaseDir(QStringLiteral("dados"));
    EXPECT_EQ(component->connection()->param(QStringLiteral("PATH")), QStringLiteral("dados"));
    component->SetDatabaseDir(QStringLiteral("outros"));
    // The entire list is compared, which also shows that the new PATH replaced the old one instead
    // of being added to it.
    EXPECT_EQ(component->connection()->params(), QStringList({"PATH=" + appDir + "outros"}));
}

TEST_F(OstrelTest, SameDirectoryNeitherReconnectsNorReopens)
{
    makeComponent();
    ASSERT_TRUE(Users->tblUsers->isOpen());
    ASSERT_TRUE(Users->tblUsers->findKey({QStringLiteral("master")}));
    // The directory is the one in use already. The row found before the call is read again after
    // it, so a lost position would show as well as a closed table.
    component->SetDatabaseDir(store->dir());
    EXPECT_TRUE(Users->tblUsers->isOpen());
    EXPECT_EQ(userField("USER_NAME")->asString(), QStringLiteral("master"));
}

TEST_F(OstrelTest, StoredSettingsApplyInDeclarationOrder)
{
    // Keys written in reverse order: the loader still applies UseAppDir
    // before DatabaseDir and DatabaseDir before Password, so loading opens
    // nothing and the relative directory lands under the executable's.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("host.ini"));
    {
        // QSettings may hold its values back until it is destroyed, so this block has to end
        // before the loader reads the file.
        QSettings s(ini, QSettings::IniFormat);
        // The group is the component's object name, which is set below before loading.
        s.beginGroup(QStringLiteral("Ostrel1"));
        s.setValue(QStringLiteral("Menu"), QStringLiteral("MainMenu"));
        s.setValue(QStringLiteral("Password"), store->tablePassword());
        s.setValue(QStringLiteral("DatabaseDir"), QStringLiteral("dados"));
        s.setValue(QStringLiteral("DatabaseName"), QStringLiteral("dbFromIni"));
        s.setValue(QStringLiteral("AutoLogin"), false);
        s.setValue(QStringLiteral("UseAppDir"), true);
    }
    window->menuBar()->setObjectName(QStringLiteral("MainMenu"));
    // The window owns this component; it is made by hand so that its name and menu can be set
    // before the loader runs.
    auto *c = new TOstrel(window.get());
    c->setObjectName(QStringLiteral("Ostrel1"));
    // With the menu cleared, the check after loading proves that it was found through the object
    // name given in the file.
    c->SetMenu(nullptr);
    TSettingsLoader::LoadFile(*c, ini);
    EXPECT_TRUE(c->isLoaded());
    EXPECT_EQ(c->Menu(), window->menuBar());
    EXPECT_EQ(c->DatabaseName(), QStringLiteral("dbFromIni"));
    EXPECT_EQ(c->connection()->param(QStringLiteral("PATH")),
              QCoreApplication::applicationDirPath() + QStringLiteral("/dados"));
    EXPECT_EQ(c->GetPassword(), store->tablePassword());
    // Opening under the relative directory would fail here, so closed tables show that neither the
    // directory nor the password set it off.
    EXPECT_FALSE(Users->tblUsers->isOpen());
    // Loading has recorded the fixture's menus, each counted with its own items: 4 for file, 3 for
    // edit, 3 for special and 2 for help.
    EXPECT_EQ(c->snapshotCount(), 12);
}

TEST_F(OstrelTest, SettingsNamingAnUnknownMenuAreRefused)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("host.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Ostrel1/Menu"), QStringLiteral("NoSuchMenu"));
    }
    makeComponent(false);
    EXPECT_THROW(TSettingsLoader::LoadFile(*component, ini), EOstrelError);
    // QSettings treats a missing file as an empty one and reports no error, so the refusal has to
    // come from the loader.
    EXPECT_THROW(TSettingsLoader::LoadFile(*component, dir.filePath("missing.ini")), EOstrelError);
}

// Each half takes away one property and leaves the other in place, with a new component in
// between, so each message has a single cause.
TEST_F(OstrelTest, LoadedChecksMenuAndPassword)
{
    makeComponent(false);
    component->SetMenu(nullptr);
    EXPECT_EQ(messageOf([&] { component->FinishLoading(); }),
              QStringLiteral("Missing Menu property in Ostrel1"));
    destroyComponent();

    makeComponent(false);
    component->SetPassword(QString());
    EXPECT_EQ(messageOf([&] { component->FinishLoading(); }),
              QStringLiteral("Missing Password property in Ostrel1"));
    // Loading that fails on the password must not leave a user record behind.
    EXPECT_EQ(component->User(), nullptr);
}

// Regression: loading checked the scrambled password for blankness, and many
// scrambled characters fall at or below the blank, so table passwords that
// setup accepts ("SECRET", "@") were refused as missing.
TEST_F(OstrelTest, LoadingChecksThePlainTablePassword)
{
    // A password of blanks or tabs alone counts as missing. The others contain visible characters
    // and must load, whatever their scrambled form looks like.
    const struct {
        const char *password;
        bool loads;
    } cases[] = {
        {"SECRET", true}, {"ADMIN", true}, {"@", true},
        {" ", false},     {" \t ", false},
    };
    // A password that loads gets a store created with it, because the tables are opened
    // afterwards. The blank ones are refused while loading and need none.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password);
        const QString password = QString::fromUtf8(c.password);
        if (c.loads)
            store = std::make_unique<TempStore>(password);
        makeComponent(false);
        component->SetPassword(password);
        if (c.loads) {
            EXPECT_NO_THROW(component->FinishLoading());
            ASSERT_NE(component->User(), nullptr);
            // The session holds the scrambled form whole: the store opens.
            EXPECT_NO_THROW(component->OpenTables());
            EXPECT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
        } else {
            EXPECT_EQ(messageOf([&] { component->FinishLoading(); }),
                      QStringLiteral("Missing Password property in Ostrel1"));
        }
        // Each pass must free the run-mode slot for the next component. It also means that the
        // store is replaced while no component uses it.
        destroyComponent();
    }
}

TEST_F(OstrelTest, OpenTablesErrorsNameTheCause)
{
    QTemporaryDir empty;
    makeComponent(false);
    // The component is loaded with valid settings first, so each case below fails on what it
    // changes itself.
    component->FinishLoading();
    // The message is the catalog's words alone; the engine's own text (in
    // the engine's language) goes to the detail, never into the message.
    const struct {
        const char *name;
        std::function<void()> open;
        QString message;
    } cases[] = {
        {"no directory and no UseAppDir: 40000 with the component's name",
         [&] { component->SetDatabaseDir(QString()); },
         QStringLiteral("Falta propriedade DatabaseDir em Ostrel1")},
        {"a directory without a store: 40001 with the PATH parameter",
         [&] { component->SetDatabaseDir(empty.path()); },
         QStringLiteral("Não foi possível abrir tabelas em ") + empty.path()},
        {"the right directory under a wrong password: the same message",
         [&] {
             // The password is set before the directory so that the attempt to open already uses
             // the wrong one. The directory differs from the previous case and is therefore not
             // skipped as unchanged.
             component->SetPassword(QStringLiteral("wrong"));
             component->SetDatabaseDir(store->dir());
         },
         QStringLiteral("Não foi possível abrir tabelas em ") + store->dir()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.open();
            ADD_FAILURE() << "no EOstrelError";
        } catch (const EOstrelError &error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_FALSE(error.detail().isEmpty());
            // The detail must add something to the message, so it may not simply contain it.
            EXPECT_FALSE(error.detail().contains(c.message)) << qPrintable(error.detail());
        }
    }
    // The login surfaces it too, before any attempt.
    scriptLogins({{QStringLiteral("master"), store->masterPassword()}});
    EXPECT_THROW(component->Login(), EOstrelError);
    EXPECT_EQ(handlerCalls, 0);
}

TEST_F(OstrelTest, SnapshotRecordsPreOrderWithoutSubmenuSeparators)
{
    // A top-level item captioned "-" is recorded; a separator in a submenu is
    // not, and neither are the items of a submenu hanging from one.
    QMenuBar *bar = window->menuBar();
    QAction *topDash = bar->addAction(QStringLiteral("-"));
    topDash->setObjectName(QStringLiteral("topDash"));
    QMenu *file = bar->findChild<QMenu *>(QStringLiteral("mnuFile"));
    // A submenu titled with a dash looks like a separator to the recorder, so neither it nor its
    // item may appear among the names.
    QMenu *dashMenu = new QMenu(QStringLiteral("-"), file);
    dashMenu->setObjectName(QStringLiteral("dashMenu"));
    file->addMenu(dashMenu);
    item(dashMenu, "underDash", "Never recorded");
    // Disabled before the component loads, because the snapshot keeps the state found at that
    // moment.
    action(QStringLiteral("actOpen"))->setEnabled(false);

    makeComponent();
    QStringList names;
    // Snapshot entries are numbered from 1, unlike the lists they are compared with.
    for (int i = 1; i <= component->snapshotCount(); ++i)
        names << MenuSnapshot::entry(i).Name;
    EXPECT_EQ(names, QStringList({"mnuFile", "actNew", "actOpen", "actExit", "mnuEdit",
                                  "actCut", "actCopy", "mnuSpecial", "actSpecial1",
                                  "actSpecial2", "mnuHelp", "actAbout", "topDash"}));
    // Entry 3 is actOpen, disabled above but still visible. Entry 2, actNew, shows that the flag
    // is kept for each item separately.
    EXPECT_FALSE(MenuSnapshot::entry(3).Enabled);
    EXPECT_TRUE(MenuSnapshot::entry(3).Visible);
    EXPECT_TRUE(MenuSnapshot::entry(2).Enabled);
}

// A menu counts as an entry before its items: 3 menus with 4 items each give 3 * (1 + 4) = 15.
TEST_F(OstrelTest, SnapshotOfThreeMenusOfFourItemsCountsFifteen)
{
    window->setMenuBar(new QMenuBar);
    QMenuBar *bar = window->menuBar();
    QStringList expected;
    for (int m = 0; m < 3; ++m) {
        QMenu *menu = bar->addMenu(QStringLiteral("M%1").arg(m));
        menu->setObjectName(QStringLiteral("m%1").arg(m));
        expected << menu->objectName();
        for (int i = 0; i < 4; ++i) {
            QAction *a = menu->addAction(QStringLiteral("I%1").arg(i));
            a->setObjectName(QStringLiteral("m%1i%2").arg(m).arg(i));
            expected << a->objectName();
        }
    }
    makeComponent(false);
    component->SetMenu(bar);
    component->FinishLoading();
    ASSERT_EQ(component->snapshotCount(), 15);
    // The expected names were gathered menu by menu, each followed by its items, which is the
    // order of recording. Entry 1 is compared with element 0.
    for (int i = 1; i <= 15; ++i)
        EXPECT_EQ(MenuSnapshot::entry(i).Name, expected.at(i - 1));
}

TEST_F(OstrelTest, SnapshotCapacityIsNeverExceeded)
{
    // 1000 recordable items fit; one more is refused before anything is
    // written, with an error naming the component.
    for (int total : {1000, 1001}) {
        // The bar has no parent and lives for one pass. The component is destroyed at the end of
        // the pass, before the bar it points at.
        auto bar = std::make_unique<QMenuBar>();
        QMenu *menu = bar->addMenu(QStringLiteral("Big"));
        menu->setObjectName(QStringLiteral("big"));
        // Counting starts at 1 because the menu itself is an entry: a total of 1000 means 999
        // actions.
        for (int i = 1; i < total; ++i)
            menu->addAction(QString::number(i))->setObjectName(QStringLiteral("i%1").arg(i));
        makeComponent(false);
        component->SetMenu(bar.get());
        if (total <= MenuSnapshot::Capacity) {
            component->FinishLoading();
            EXPECT_EQ(component->snapshotCount(), total);
        } else {
            EXPECT_EQ(messageOf([&] { component->FinishLoading(); }),
                      QStringLiteral("Menu of Ostrel1 has more than 1000 items"));
        }
        destroyComponent();
    }
}

// Nobody has logged in, so closing the component has no session to end and must show no message.
TEST_F(OstrelTest, DestroyingWithoutLoginIsQuiet)
{
    makeComponent();
    EXPECT_NO_THROW(destroyComponent());
    EXPECT_EQ(Users, nullptr);
    EXPECT_TRUE(scripted->messages().isEmpty());
}

TEST_F(OstrelTest, FailedAutoLoginAsksTheApplicationToQuit)
{
    // Loading ends before the event loop runs, as in a host's main().
    makeComponent(false);
    component->SetAutoLogin(true);
    scriptLogins({}); // the handler leaves ModalResult at Cancel
    component->FinishLoading();
    EXPECT_EQ(handlerCalls, 1);
    // The failed login only leaves a request to quit at this point, as no event loop is running
    // yet.
    EXPECT_TRUE(component->terminationRequested());
    // A fallback with a different exit code: if no quit arrives within three seconds, exec()
    // returns 7 and the test fails instead of hanging.
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(7); });
    // A quit called directly before the loop starts has no effect, so the component's request must
    // still be pending when exec() begins.
    EXPECT_EQ(QCoreApplication::exec(), 0); // quit came first
}

TEST_F(OstrelTest, SuccessfulAutoLoginKeepsTheApplication)
{
    makeComponent(false);
    component->SetAutoLogin(true);
    scriptLogins({{QStringLiteral("master"), store->masterPassword()}});
    component->FinishLoading();
    // The counterpart of the failed login: here the handler supplies valid data, and no request to
    // quit may remain.
    EXPECT_FALSE(component->terminationRequested());
    EXPECT_EQ(component->User()->UserName, QStringLiteral("master"));
}

TEST_F(OstrelTest, UsersAdmBeforeAnyLoginNeedsLoading)
{
    makeComponent(false);
    // Loading has not finished, so there is no user record yet and the call is refused.
    EXPECT_THROW(component->UsersAdm(), EOstrelError);
}

// Regression: on a store that cannot be opened the administration window
// raised the engine's "Table progs.DB is not open". It says so in the
// catalog's words (40001), the engine's text after them.
TEST_F(OstrelTest, UsersAdmOnAStoreThatCannotBeOpenedUsesTheCatalogsWords)
{
    makeComponent(false);
    component->FinishLoading();
    // Setting the password does not throw by itself. The error appears when UsersAdm needs the
    // tables and tries to open them with it.
    component->SetPassword(QStringLiteral("wrong")); // the store no longer opens
    EXPECT_TRUE(messageOf([&] { component->UsersAdm(); })
                    .startsWith(QStringLiteral("Não foi possível abrir tabelas em ") + store->dir()));
}

#include "ostrel_test.moc"
