#ifndef OSTREL_ADMIN_RIGHTSEXPLAINER_H
#define OSTREL_ADMIN_RIGHTSEXPLAINER_H

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QAction;
class QMenuBar;
class QToolButton;
class QTreeWidgetItem;
class TAccessTree;
class TRightsExplanation;
class TUserRights;
struct TProfileRows;

// The effective-rights aids of the access page, for the user whose rights
// the tree shows: each node's tool tip gives the outcome a login of that
// user would give the item and the reason; the "Por quê?" action of the
// tree's context menu shows it for the selected node; items where the
// user's right differs from the profile's are shown in bold; and the whole
// report can be saved as PDF. Everything is read from the store, so a
// toggle not yet applied shows only once it is.
// Showing a user reads the profile's rights (for the bold marks); the
// reasons are worked out the first time a tip, "Por quê?" or the report
// asks for them, so moving from user to user stays cheap.
class TRightsExplainer : public QObject
{
    Q_OBJECT
public:
    // Adds the action to tree and wires saveButton. Both stay the caller's.
    TRightsExplainer(TAccessTree *tree, QToolButton *saveButton, QObject *parent = nullptr);
    ~TRightsExplainer() override;

    // The host menu and the entries of the menu snapshot that give its
    // flags at loading, as the login uses them.
    void setMenu(QMenuBar *menu);
    void setSnapshotCount(int count) { m_snapshotCount = count; }
    // Captions from the catalog.
    void setTexts();

    // Explains the rights of userName on the tree; an empty name (no user,
    // or a profile shown) clears tips and marks. rights, when given, are the
    // user's rights as the page has just read them with the login's reader;
    // null reads them again.
    void showUser(const QString &userName, std::shared_ptr<const TUserRights> rights = nullptr);
    QString userName() const { return m_userName; }
    // The outcome and reason of node's item ("" when none is known).
    QString reason(const QTreeWidgetItem *node) const;
    bool differsFromProfile(const QTreeWidgetItem *node) const;

    // The "Por quê?" action: a message with the selected node's reason.
    void whyClick();
    // Saves the report of the shown user to path. False when nothing could
    // be written (or no user is shown).
    bool savePdf(const QString &path);
    // The save button: asks for a file name, then savePdf().
    void savePdfClick();

    QAction *actWhy;

private:
    // Sets the bold marks: only nodes whose mark changes are touched.
    void markDifferences();
    // The reasons of every item, worked out once per shown user.
    const QHash<QString, QString> &reasons() const;
    QString tipOf(const QTreeWidgetItem *node) const;

    QPointer<TAccessTree> m_tree;
    QToolButton *m_saveButton;
    QPointer<QMenuBar> m_menu;
    int m_snapshotCount = 0;
    QString m_userName;
    std::unique_ptr<TRightsExplanation> m_explanation; // of m_userName
    // The profile rows of the last explanation: the next user of the same
    // profile reuses them while the store is unchanged.
    std::shared_ptr<const TProfileRows> m_lastProfile;
    mutable QHash<QString, QString> m_reasons;          // by item name
    mutable bool m_reasonsKnown = false;
};

#endif
