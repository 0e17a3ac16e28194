#ifndef OSTREL_STORE_SITEPOLICY_H
#define OSTREL_STORE_SITEPOLICY_H

#include "store/accountstate.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace odb {
class Store;
}

/// The site's lockout and time settings, kept in the store's sitepol table
/// so that every workstation of the site applies the same ones. The
/// defaults are the values a store without rows has always had.
///
/// A host's settings file may make a setting stricter, never weaker (see
/// Effective()). What "stricter" means, setting by setting:
/// - lockout threshold: a lower number that is not 0 (0 never locks, the
///   weakest);
/// - lockout window, lock time, the superuser's longest wait, warning days:
///   a longer one;
/// - audit retention: a longer one, and 0 (keep every event) the strictest;
/// - idle lock: a shorter time that is not 0 (0 never locks, the weakest).
struct SitePolicy {
    enum Setting {
        LockoutThreshold,
        LockoutWindowMinutes,
        LockoutMinutes,
        SuperuserDelaySeconds,
        AuditRetentionDays,
        IdleLockMinutes,
        ExpiryWarningDays,
        SettingCount
    };

    int lockoutThreshold = 5;       ///< failures that lock a name; 0 never locks
    int lockoutWindowMinutes = 15;  ///< minutes within which they must fall
    int lockoutMinutes = 15;        ///< minutes a locked name stays locked
    int superuserDelaySeconds = 30; ///< the superuser's longest wait after failures
    int auditRetentionDays = 365;   ///< days events are kept; 0 keeps them all
    int idleLockMinutes = 0;        ///< idle minutes before the lock; 0 never
    int expiryWarningDays = 7;      ///< days of warning before expiry; 0 none

    int value(Setting s) const;
    void setValue(Setting s, int value);

    /// The lockout part, as the credential step applies it.
    LockoutPolicy lockout() const;

    /// Why the values cannot be stored, in the catalog's words: the first
    /// one out of its range. Empty when every value is in range.
    QString problem() const;

    /// The lowest and highest value the store accepts for s.
    static int lowest(Setting s);
    static int highest(Setting s);
    /// The stored name (sitepol NAME) and the TOstrel property of s.
    static QString storedName(Setting s);
    static QString propertyName(Setting s);
    /// Whether a is stricter than b for s (see above); equal values are not.
    static bool isStricter(Setting s, int a, int b);

    bool operator==(const SitePolicy &o) const;
    bool operator!=(const SitePolicy &o) const { return !(*this == o); }
};

/// The values a host's own settings ask for; a setting not set is nullopt.
struct HostPolicy {
    std::optional<int> values[SitePolicy::SettingCount];
};

namespace SitePolicyStore {

/// The stored policy. A missing row, a value that is no whole number or
/// one out of range reads as the default (the store is never refused for
/// it); problems, when given, receives one line per such row that is
/// present but unusable, and notes, when given, one per missing row.
SitePolicy Read(odb::Store &store, QStringList *problems = nullptr, QStringList *notes = nullptr);

/// Stores every value that differs from the stored policy, in one write
/// transaction, with one PolicyChanged event per changed value naming the
/// setting, its old and its new value. Returns how many changed. Throws
/// std::invalid_argument with problem(), storing nothing, when a value is
/// out of range.
int Write(odb::Store &store, const SitePolicy &policy);

/// The policy a workstation applies: the site's, with each value the host
/// asks for that is stricter. A weaker value of the host is ignored and,
/// when report is set, said once per setting per process on the host's log
/// (qWarning).
SitePolicy Effective(const SitePolicy &site, const HostPolicy &host, bool report = true);

/// Lets the next weaker value of every setting be reported again (tests).
void ForgetReported();

} // namespace SitePolicyStore

#endif
