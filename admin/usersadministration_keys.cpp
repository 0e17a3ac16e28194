// The window for the keyboard and assistive tools: a shortcut for every
// page command and record navigator, shown in the button's tool tip;
// context menus offering the same commands on the lists and the tree (the
// buttons themselves take no focus, so Tab moves only between lists, fields
// and the tree); names for the lists and the tree, which no label names.

#include "admin/usersadministration.h"

#include "admin/accesstree.h"
#include "admin/commandkeys.h"
#include "admin/hiddentext.h"
#include "platform/dbctrls/dbedit.h"
#include "platform/dbctrls/dbgrid.h"
#include "platform/dbctrls/dbnavigator.h"

#include "texts/catalog.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

namespace {

// The same key does the same thing on every page that has the command.
const QKeySequence NewKey(Qt::CTRL | Qt::Key_N);
const QKeySequence ChangeKey(Qt::Key_F2);
const QKeySequence AccessKey(Qt::CTRL | Qt::Key_R);
const QKeySequence DeleteKey(Qt::CTRL | Qt::Key_Delete);
const QKeySequence ApplyKey(Qt::CTRL | Qt::Key_S);
const QKeySequence RestoreKey(Qt::CTRL | Qt::Key_Z);
const QKeySequence RestoreProfileKey(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
const QKeySequence ReportKey(Qt::CTRL | Qt::Key_P);
// Record navigators: Alt with the keys that move inside a list.
const QKeySequence FirstKey(Qt::ALT | Qt::Key_Home);
const QKeySequence PriorKey(Qt::ALT | Qt::Key_PageUp);
const QKeySequence NextKey(Qt::ALT | Qt::Key_PageDown);
const QKeySequence LastKey(Qt::ALT | Qt::Key_End);
const QKeySequence DeleteRowKey(Qt::SHIFT | Qt::Key_Delete);

QString plain(const QString &caption)
{
    return QString(caption).remove(QLatin1Char('&')).trimmed();
}

// A list on a sub-page is named as the sub-page's tab.
void nameAfterTab(QWidget *list, QTabWidget *control, QWidget *page)
{
    list->setAccessibleName(plain(control->tabText(control->indexOf(page))));
}

QList<QAction *> bindNavigator(TCommandKeys *keys, DBNavigator *navigator, bool withMoves)
{
    const struct {
        DBNavigator::NavigateButton which;
        QKeySequence key;
    } buttons[] = {
        {DBNavigator::First, FirstKey}, {DBNavigator::Prior, PriorKey},
        {DBNavigator::Next, NextKey},   {DBNavigator::Last, LastKey},
        {DBNavigator::Delete, DeleteRowKey},
    };
    QList<QAction *> actions;
    for (const auto &b : buttons) {
        if (!(navigator->visibleButtons() & b.which))
            continue;
        const bool move = b.which != DBNavigator::Delete;
        // A second navigator on the same page gives only its delete a key;
        // its list moves by the arrows.
        actions << keys->bind(navigator->button(b.which),
                              move && !withMoves ? QKeySequence() : b.key);
    }
    return actions;
}

} // namespace

void TUsersAdministration::WireCommandKeys()
{
    m_keys = new TCommandKeys(this);
    TCommandKeys *keys = m_keys;

    const QList<QAction *> userCommands{
        keys->bind(sbNewUser, NewKey), keys->bind(sbChangeUserData, ChangeKey),
        keys->bind(sbUserAccess, AccessKey), keys->bind(sbDeleteUser, DeleteKey)};
    keys->addContextMenu(DBGridUsers, userCommands);

    const QList<QAction *> profileCommands{
        keys->bind(sbNewProfile, NewKey), keys->bind(sbChangeProfileData, ChangeKey),
        keys->bind(sbProfileAccess, AccessKey), keys->bind(sbDeleteProfile, DeleteKey)};
    keys->addContextMenu(DBGridProfiles, profileCommands);

    const QList<QAction *> accessCommands{
        keys->bind(sbApply, ApplyKey), keys->bind(sbRestore, RestoreKey),
        keys->bind(sbRestoreProfile, RestoreProfileKey), keys->bind(sbSaveRightsPdf, ReportKey)};
    for (QWidget *view : {static_cast<QWidget *>(MenuItems),
                          static_cast<QWidget *>(DBGridAccessUsers),
                          static_cast<QWidget *>(DBGridAccessProfiles)})
        keys->addContextMenu(view, accessCommands);

    bindNavigator(keys, DBNavigator2, true);
    bindNavigator(keys, DBNavigator3, true);
    keys->addContextMenu(DBGridPwdHistory, bindNavigator(keys, DBNavigator1, false));
}

void TUsersAdministration::SetAccessibleNames()
{
    nameAfterTab(DBGridUsers, pcUsers, tsUsersList);
    nameAfterTab(DBGridProfiles, pcProfiles, tsProfilesList);
    nameAfterTab(DBGridAccessUsers, pcPrograms, tsAccessUsers);
    nameAfterTab(DBGridAccessProfiles, pcPrograms, tsAccessProfiles);
    DBGridPwdHistory->setAccessibleName(plain(PanelPwdHistory->text()));
    MenuItems->setAccessibleName(Catalog::text(40650));
}

void TUsersAdministration::HideEncodedTexts()
{
    // The stored password's field shows its encoded bytes; read aloud they
    // mean nothing. Its label still names it.
    HiddenText::hide(DBEdit3);
}
