#include "component/ostrel.h"
#include "store/serverpassword.h"

#include "component/administratorseed.h"
#include "component/idlelock.h"
#include "component/menuitem.h"
#include "component/menusnapshot.h"
#include "component/secondfactorstep.h"
#include "component/sessionwatch.h"
#include "component/totpfactor.h"
#include "component/userrights.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/store.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "store/administrators.h"
#include "store/dmOstrel.h"
#include "store/scrambler.h"
#include "store/sessionregistry.h"
#include "texts/catalog.h"
#include "texts/catalogplatform.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

#if __has_include("admin/usersadministration.h")
#include "admin/rightsexplainer.h"
#include "admin/usersadministration.h"
#define OSTREL_HAS_ADMINISTRATION 1
#else
#define OSTREL_HAS_ADMINISTRATION 0
#endif

namespace {

// The engine's message and, when it has one, its own detail below it.
QString engineText(const QString &message, const QString &detail)
{
    return detail.isEmpty() ? message : message + QLatin1Char('\n') + detail;
}

// Whether a run-mode component exists: the data module, the package
// dialogs and the snapshot serve one component per process.
bool runSlotTaken = false;

// Checked before the QObject base is built, so that a refused owner leaves
// no component behind (not even as a child of the owner).
QObject *checkedOwner(QObject *owner)
{
    const bool isForm = owner && owner->isWidgetType()
                        && static_cast<QWidget *>(owner)->isWindow();
    if (!isForm)
        throw EOstrelError(QStringLiteral("TOstrel must be owned by a form (a top-level QWidget)"));
    return owner;
}

// Blanks and control characters around a password do not count.
QString trimControls(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// The owner form's menu bar, if it has one (never creates one).
QMenuBar *defaultMenu(QObject *owner)
{
    if (auto *window = qobject_cast<QMainWindow *>(owner))
        return qobject_cast<QMenuBar *>(window->menuWidget());
    return owner->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
}

int countExactTOstrel(QObject *owner, QObject *self)
{
    int count = 1; // this one, whatever class is being constructed
    for (QObject *child : owner->children()) {
        if (child != self
            && qstrcmp(child->metaObject()->className(), "TOstrel") == 0)
            ++count;
    }
    return count;
}

} // namespace

TOstrel::TOstrel(QObject *owner, Mode mode)
    : QObject(checkedOwner(owner)), m_mode(mode)
{
    if (m_mode == Mode::Design) {
        m_databaseName = QStringLiteral("dbUsers") + QString::number(countExactTOstrel(owner, this));
    } else {
        if (runSlotTaken)
            throw EOstrelError(QStringLiteral("Only one TOstrel may run in a process"));
        runSlotTaken = true;
        m_ownsRunSlot = true;
    }
    ServerPassword::Install();
    try {
        m_database = std::make_unique<odb::Database>();
        m_database->setDriverName(QStringLiteral("STANDARD"));
        if (m_mode == Mode::Run) {
            // Qt's buttons and every date the package shows follow the
            // catalog from the first window on.
            Catalog::applyToPlatform();
            m_dataModule = std::make_unique<TUsers>();
            m_rights = std::make_unique<TUserRights>();
            m_secondFactor = std::make_unique<TSecondFactorStep>();
            // The one-time code, asked through OnSecondFactor when the host
            // set one, by the code prompt otherwise.
            m_secondFactor->setFactor(std::make_unique<TTotpFactor>(
                [this]() -> odb::Store & { return m_database->store(); },
                [this]() -> TTotpFactor::CodeSource {
                    if (!m_onSecondFactor)
                        return {};
                    return [this](const QString &name, QString &code) {
                        int modalResult = mrCancel;
                        m_onSecondFactor(name, code, modalResult);
                        return modalResult == mrOk;
                    };
                }));
            Users = m_dataModule.get();
            m_tblUsers = m_dataModule->tblUsers;
            m_tblProgs = m_dataModule->tblProgs;
            m_tblProfiles = m_dataModule->tblProfiles;
            m_tblUAccess = m_dataModule->tblUAccess;
            m_tblPAccess = m_dataModule->tblPAccess;
            m_tblHistory = m_dataModule->tblHistory;
        }
    } catch (...) {
        if (Users == m_dataModule.get())
            Users = nullptr;
        if (m_ownsRunSlot)
            runSlotTaken = false;
        throw;
    }
    m_useAppDir = false;
    m_autoLogin = false;
    m_menu = defaultMenu(owner);
}

TOstrel::~TOstrel()
{
    try {
        m_idleLock.reset();
        closeLiveSession(SessionRegistry::ExitReason());
        CloseTables();
        m_tblUsers = m_tblProgs = m_tblProfiles = nullptr;
        m_tblUAccess = m_tblPAccess = m_tblHistory = nullptr;
        if (m_dataModule && Users == m_dataModule.get())
            Users = nullptr;
        m_dataModule.reset();
        m_rights.reset();
        if (m_database) {
            m_database->close();
            m_database->setDatabaseName(QString());
            m_database.reset();
        }
        if (!m_scrambledPassword.isEmpty())
            odb::Session::instance().removePassword(m_scrambledPassword);
    } catch (...) {
        // Destruction never fails; what could not be closed is dropped.
    }
    m_user.reset();
    if (m_ownsRunSlot)
        runSlotTaken = false;
}

void TOstrel::SetDatabaseName(const QString &value)
{
    if (value == m_databaseName)
        return;
    odb::Session &session = odb::Session::instance();
    if (!m_databaseName.isEmpty() && session.isAlias(m_databaseName))
        session.deleteAlias(m_databaseName);
    m_databaseName = value;
    m_database->close();
    m_database->setDatabaseName(value);
    if (!value.isEmpty())
        m_database->open();
}

void TOstrel::SetDatabaseDir(const QString &value)
{
    if (value == m_databaseDir)
        return;
    m_databaseDir = value;
    if (m_database->databaseName().isEmpty())
        m_database->setDatabaseName(m_databaseName);
    m_database->close();
    m_database->setParams({});
    // UseAppDir is read here only: the executable's folder (with its
    // separator) is put in front of the value as it stands. A server's URI
    // names no folder and takes none.
    const QString folder = m_useAppDir && !odb::Store::isServerLocation(value)
        ? QCoreApplication::applicationDirPath() + QLatin1Char('/')
        : QString();
    m_database->setParams({QStringLiteral("PATH=") + folder + value});
    m_database->open();
    if (m_mode == Mode::Run) {
        CloseTables();
        OpenTables();
    }
}

void TOstrel::SetPassword(const QString &value)
{
    const QString scrambled = Scrambler::Scramble(value);
    if (scrambled == m_scrambledPassword)
        return;
    odb::Session &session = odb::Session::instance();
    if (!m_scrambledPassword.isEmpty())
        session.removePassword(m_scrambledPassword);
    m_scrambledPassword = scrambled;
    if (!scrambled.isEmpty())
        session.addPassword(scrambled);
}

QString TOstrel::GetPassword() const
{
    return Scrambler::Unscramble(m_scrambledPassword);
}

QString TOstrel::openErrorText() const
{
    if (m_databaseDir.isEmpty() && !m_useAppDir)
        return Catalog::format(40000, objectName());
    return Catalog::format(40001, odb::Store::displayName(m_database->param(QStringLiteral("PATH"))));
}

void TOstrel::OpenTables()
{
    if (m_scrambledPassword.isEmpty())
        return;
    odb::Table *const tables[] = {m_tblUsers, m_tblProgs, m_tblProfiles,
                                  m_tblUAccess, m_tblPAccess, m_tblHistory};
    try {
        for (odb::Table *table : tables) {
            if (table && table->databaseName() != m_databaseName) {
                if (table->isOpen())
                    table->close();
                table->setDatabaseName(m_databaseName);
            }
        }
        for (odb::Table *table : tables) {
            if (table && !table->isOpen())
                table->open();
        }
        if (m_mode == Mode::Run)
            ensureSecurityTables();
    } catch (const Exception &error) {
        // The catalog's words for the administrator, the engine's own text
        // (in whatever language the engine speaks) as the detail for support.
        if (m_mode == Mode::Run)
            throw EOstrelError(openErrorText(), engineText(error.message(), error.detail()));
    } catch (const std::exception &error) {
        if (m_mode == Mode::Run)
            throw EOstrelError(openErrorText(), QString::fromUtf8(error.what()));
    }
}

void TOstrel::CloseTables()
{
    odb::Table *const tables[] = {m_tblUsers, m_tblProgs, m_tblProfiles,
                                  m_tblUAccess, m_tblPAccess, m_tblHistory};
    for (odb::Table *table : tables) {
        if (table)
            table->close();
    }
    if (m_rights)
        m_rights->close();
}

void TOstrel::FinishLoading()
{
    if (m_loaded)
        return;
    m_loaded = true;
    Loaded();
}

void TOstrel::Loaded()
{
    m_snapshotCount = 0;
    if (m_mode == Mode::Design)
        return;
    if (!m_menu)
        throw EOstrelError(QStringLiteral("Missing Menu property in ") + objectName());
    // The plain password is checked: its scrambled form may well begin or
    // end with characters at or below the blank ("SECRET", "@"), and the
    // session keeps that form whole.
    if (trimControls(Scrambler::Unscramble(m_scrambledPassword)).isEmpty())
        throw EOstrelError(QStringLiteral("Missing Password property in ") + objectName());
    // Checked before anything is written, so the table never overflows.
    if (MenuSnapshot::countRecordable(m_menu) > MenuSnapshot::Capacity)
        throw EOstrelError(QStringLiteral("Menu of %1 has more than %2 items")
                               .arg(objectName())
                               .arg(MenuSnapshot::Capacity));
    // Rights are kept per item name: an item without one would share its
    // rights with every other such item.
    const QString unnamed = MenuSnapshot::firstUnnamed(m_menu);
    if (!unnamed.isEmpty())
        throw EOstrelError(QStringLiteral("Menu item \"%1\" of %2 has no objectName; every "
                                          "menu item and submenu needs one")
                               .arg(unnamed, objectName()));
    m_snapshotCount = MenuSnapshot::record(m_menu);
    m_user = std::make_unique<TUser>();
    // Nobody is logged in yet: the host's menu stays closed until a login
    // succeeds. The snapshot above keeps the host's own flags for it.
    closeMenu();
    updateIdleLock();
    if (m_autoLogin)
        DoAutoLogin();
}

void TOstrel::DoAutoLogin()
{
    if (Login())
        return;
    requestTermination();
}

void TOstrel::requestTermination()
{
    // quit() does nothing while no event loop runs, so the request is
    // queued for the loop (running, or started by exec() later) and flagged
    // for a main() that checks before exec().
    m_terminationRequested = true;
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

void TOstrel::requireRunMode(const char *operation) const
{
    if (m_mode != Mode::Run || !m_user)
        throw EOstrelError(QStringLiteral("%1 of %2 needs a loaded component in run mode")
                               .arg(QLatin1String(operation), objectName()));
}

void TOstrel::UsersAdm()
{
    requireRunMode("UsersAdm");
#if OSTREL_HAS_ADMINISTRATION
    // A store that cannot be opened is reported as such (40001, the
    // engine's words after it), not as a table that is not open.
    OpenTables();
    // Nobody logged in administers nothing, whatever the store says.
    if (!m_loggedIn) {
        dialogs().messageBox(MessageKind::Warning, Catalog::text(40821), MbOk);
        return;
    }
    // The menu item that invoked this slot, when the host connected it to
    // the component: an upgraded store takes its first administrators from it.
    seedAdministrators(qobject_cast<const QAction *>(sender()));
    if (!Administrators::IsAdministrator(m_database->store(), m_user->UserName)) {
        dialogs().messageBox(MessageKind::Warning, Catalog::text(40820), MbOk);
        return;
    }
    QWidget *form = static_cast<QWidget *>(parent());
    auto window = std::make_unique<TUsersAdministration>(form);
    UsersAdministration = window.get();
    readSitePolicy();
    window->AuditRetentionDays = EffectivePolicy().auditRetentionDays;
    window->Lockout = EffectivePolicy().lockout();
    // The access page explains rights from the menu's flags at loading.
    window->RightsExplainer->setSnapshotCount(m_snapshotCount);
    try {
        window->Call(m_menu);
    } catch (...) {
        UsersAdministration = nullptr;
        throw;
    }
    UsersAdministration = nullptr;
#else
    throw EOstrelError(QStringLiteral("The administration window is not part of this build"));
#endif
}

void TOstrel::seedAdministrators(const QAction *item)
{
    if (!item)
        return;
    const QString menuName = MenuItem::name(item);
    odb::Store &store = m_database->store();
    // Read first without the write lock: once seeded, an opening costs one
    // look-up.
    if (menuName.isEmpty() || AdministratorSeed::IsSeeded(store))
        return;
    try {
        AdministratorSeed::SeedFromMenuItem(store, menuName, m_user->UserName, m_user->ProfileId);
    } catch (const odb::EDBEngineError &) {
        // A store that cannot be written now is seeded at a later opening;
        // the check below reads what the store holds.
    }
}
