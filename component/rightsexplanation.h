#ifndef OSTREL_COMPONENT_RIGHTSEXPLANATION_H
#define OSTREL_COMPONENT_RIGHTSEXPLANATION_H

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

#include "platform/db/store.h"

class QMenuBar;
class TUserRights;

// The profile part of an explanation: the profile's row and its rights rows,
// with the store's mark when they were read. An explanation of another user
// of the same profile reuses them while the store is unchanged.
struct TProfileRows {
    int profileId = 0;
    bool exists = false;
    bool hides = true; // no profile: hidden
    QString name;
    QHash<int, bool> rights; // by MENU_ID; the first row of an item decides
    odb::Store::Generation generation;
};

// How a menu item ends for a user after a login.
enum class ItemOutcome { Enabled, Disabled, Hidden };

// One menu item of the explanation: its outcome and why, in the words of
// the catalog.
struct TItemRight {
    QString Name;    // component name (registry key)
    QString Caption; // the menu's caption, "&" included
    int Depth = 0;   // 0 for a top-level item
    bool Separator = false;
    ItemOutcome Outcome = ItemOutcome::Hidden;
    QString Reason;
};

// The effective rights of one user: every item with the outcome a login of
// that user would give it, and the reason. The outcome comes from running
// the login's own passes (snapshot restore, authorize, tidy) on a copy of
// the menu's flags, so it can never disagree with the menu a real login
// leaves. An item under a hidden menu counts as hidden, one under a
// disabled menu (and not hidden itself) as disabled: neither can be used.
class TRightsExplanation
{
public:
    // Reads the user's row, profile and rights through the named database.
    // Throws EOstrelError when userName is not a user.
    TRightsExplanation(const QString &databaseName, const QString &userName);
    // As above, with the user's rights already read by the login's reader
    // (the access page has them); null reads them here. known: the profile
    // rows of an earlier explanation, used when they are of this user's
    // profile and the store has not changed since.
    TRightsExplanation(const QString &databaseName, const QString &userName,
                       std::shared_ptr<const TUserRights> rights,
                       std::shared_ptr<const TProfileRows> known = nullptr);
    ~TRightsExplanation();

    QString userName() const { return m_userName; }
    bool isSuperuser() const;
    // The description of the user's profile, or the catalog's "no profile".
    QString profileName() const { return m_profileName; }
    std::shared_ptr<const TProfileRows> profileRows() const { return m_profile; }

    // The items of menu, in pre-order, as a login would leave them; the
    // first snapshotCount entries of the menu snapshot give the flags the
    // host left at loading (as for the login itself).
    QList<TItemRight> explain(QMenuBar *menu, int snapshotCount) const;
    // Every registered item, in registry order, without a host menu: each
    // is taken as a top-level item the host left enabled and visible, so
    // only the superuser, the user's right and the profile decide.
    QList<TItemRight> explainRegistry() const;

    // Whether the user's own right on menuName differs from the profile's
    // (rights rows of paccess.db). Unregistered items never differ.
    bool differsFromProfile(const QString &menuName) const;

    static QString outcomeText(ItemOutcome outcome);

private:
    QString refusalText() const;
    static std::shared_ptr<const TProfileRows> readProfile(odb::Store &store, int profileId,
                                                           const odb::Store::Generation &generation);

    QString m_databaseName;
    QString m_userName;
    QString m_profileName;
    std::shared_ptr<const TUserRights> m_rights;
    std::shared_ptr<const TProfileRows> m_profile;
};

#endif
