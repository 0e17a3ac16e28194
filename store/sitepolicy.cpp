/*
 * Holds the site's policy settings in one table, from which the loops here take each setting's
 * member, stored name, bounds and rule of strictness. Read lays the stored values over the
 * defaults, Write stores a whole policy and audits what changed, and Effective lets a host's value
 * replace the site's only when it is stricter. The set of weaker host values already reported is
 * shared by the whole process and guarded by reportedLock.
 */
#include "store/sitepolicy.h"

#include "platform/db/store.h"
#include "store/audittrail.h"
#include "store/sitesettings.h"
#include "texts/catalog.h"

#include <QMutex>
#include <QSet>
#include <QtGlobal>

#include <stdexcept>

namespace {

using Setting = SitePolicy::Setting;

// How a setting's values compare: which of two is the stricter.
enum class Rule {
    LowerNotZero, // fewer failures, a shorter idle time; 0 (off) the weakest
    Higher,       // a longer time, more days
    ZeroOrHigher, // retention: longer, and 0 (keep everything) the strictest
};

// field is a pointer to member, which lets value() and setValue() reach any setting without a
// switch. A new setting needs a row at the same position as its Setting value.
struct Definition {
    int SitePolicy::*field;
    const char *storedName; // at most SecurityTables::SiteSettingNameSize
    const char *property;   // the TOstrel property a host's settings set
    int lowest;
    int highest;
    Rule rule;
    int problemText; // catalog text of a value out of range; %s: highest
};

// In the order of SitePolicy::Setting.
const Definition Definitions[SitePolicy::SettingCount] = {
    {&SitePolicy::lockoutThreshold, "LOCKOUT_THRESHOLD", "LockoutThreshold", 0, 100, Rule::LowerNotZero, 40852},
    {&SitePolicy::lockoutWindowMinutes, "LOCKOUT_WINDOW", "LockoutWindowMinutes", 1, 1440, Rule::Higher, 40853},
    {&SitePolicy::lockoutMinutes, "LOCKOUT_MINUTES", "LockoutMinutes", 1, 10080, Rule::Higher, 40854},
    {&SitePolicy::superuserDelaySeconds, "SUPERUSER_DELAY_MAX", "SuperuserDelaySeconds", 1, 300, Rule::Higher, 40855},
    {&SitePolicy::auditRetentionDays, "AUDIT_RETENTION", "AuditRetentionDays", 0, 3650, Rule::ZeroOrHigher, 40856},
    {&SitePolicy::idleLockMinutes, "IDLE_LOCK_MINUTES", "IdleLockMinutes", 0, 480, Rule::LowerNotZero, 40857},
    {&SitePolicy::expiryWarningDays, "EXPIRY_WARNING_DAYS", "ExpiryWarningDays", 0, 90, Rule::Higher, 40858},
};

const Definition &definition(Setting s)
{
    Q_ASSERT(s >= 0 && s < SitePolicy::SettingCount);
    return Definitions[s];
}

bool inRange(Setting s, int value)
{
    return value >= definition(s).lowest && value <= definition(s).highest;
}

// The settings whose weaker host value this process has told already.
QMutex reportedLock;
// Callers hold reportedLock for as long as they use the returned set.
QSet<int> &reported()
{
    static QSet<int> settings;
    return settings;
}

// Tells of each setting once, whatever the values, until ForgetReported. The setting is entered
// under the lock, so two threads cannot both report it, and the lock is released before the
// message is written.
void reportWeaker(Setting s, int host, int site)
{
    {
        QMutexLocker locker(&reportedLock);
        if (reported().contains(s))
            return;
        reported().insert(s);
    }
    qWarning("Ostrel: %s=%d in the host's settings is weaker than the site's %d and is ignored",
             definition(s).property, host, site);
}

} // namespace

int SitePolicy::value(Setting s) const { return this->*definition(s).field; }

void SitePolicy::setValue(Setting s, int value) { this->*definition(s).field = value; }

LockoutPolicy SitePolicy::lockout() const
{
    LockoutPolicy policy;
    policy.threshold = lockoutThreshold;
    policy.windowMinutes = lockoutWindowMinutes;
    policy.lockMinutes = lockoutMinutes;
    policy.longestDelaySeconds = superuserDelaySeconds;
    return policy;
}

// Tells the first setting out of range, in the order of Setting; empty when all fit.
QString SitePolicy::problem() const
{
    for (int i = 0; i < SettingCount; ++i) {
        const Setting s = Setting(i);
        if (!inRange(s, value(s)))
            return Catalog::format(definition(s).problemText, QString::number(highest(s)));
    }
    return QString();
}

int SitePolicy::lowest(Setting s) { return definition(s).lowest; }
int SitePolicy::highest(Setting s) { return definition(s).highest; }
QString SitePolicy::storedName(Setting s) { return QLatin1String(definition(s).storedName); }
QString SitePolicy::propertyName(Setting s) { return QLatin1String(definition(s).property); }

bool SitePolicy::isStricter(Setting s, int a, int b)
{
    // Equal values must leave here: under ZeroOrHigher, 0 against 0 would otherwise count as
    // stricter.
    if (a == b)
        return false;
    switch (definition(s).rule) {
    case Rule::LowerNotZero:
        // 3 beats 5, and 5 beats 0 (off), but 0 beats nothing.
        return a != 0 && (b == 0 || a < b);
    case Rule::Higher:
        return a > b;
    case Rule::ZeroOrHigher:
        // 0 beats 365, and 400 beats 365, but 400 does not beat 0.
        return a == 0 || (b != 0 && a > b);
    }
    return false;
}

bool SitePolicy::operator==(const SitePolicy &o) const
{
    for (int i = 0; i < SettingCount; ++i) {
        if (value(Setting(i)) != o.value(Setting(i)))
            return false;
    }
    return true;
}

namespace SitePolicyStore {

// Always gives a complete policy: a setting whose row is missing, not a number or out of range
// keeps its default. The first case goes to notes and the others to problems; either list may be
// null.
SitePolicy Read(odb::Store &store, QStringList *problems, QStringList *notes)
{
    SitePolicy policy;
    const SitePolicy defaults;
    for (int i = 0; i < SitePolicy::SettingCount; ++i) {
        const Setting s = Setting(i);
        const QString name = SitePolicy::storedName(s);
        const QString stored = SiteSettings::Value(store, name);
        if (stored.isEmpty()) {
            if (notes)
                notes->append(QStringLiteral("sitepol: no %1 row; the default %2 applies")
                                  .arg(name)
                                  .arg(defaults.value(s)));
            continue;
        }
        bool ok = false;
        const int value = stored.trimmed().toInt(&ok);
        if (ok && inRange(s, value)) {
            policy.setValue(s, value);
            continue;
        }
        if (problems)
            problems->append(QStringLiteral("sitepol: %1 holds \"%2\", not a whole number from %3 to %4; "
                                            "the default %5 applies")
                                 .arg(name, stored.left(20))
                                 .arg(SitePolicy::lowest(s))
                                 .arg(SitePolicy::highest(s))
                                 .arg(defaults.value(s)));
    }
    return policy;
}

int Write(odb::Store &store, const SitePolicy &policy)
{
    // Checked before the transaction starts, so a policy with one value out of range stores
    // nothing at all.
    const QString problem = policy.problem();
    if (!problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
    int changed = 0;
    store.write([&] {
        // Read inside the transaction, so the old values the events name
        // are the ones this write replaces.
        const SitePolicy before = Read(store);
        for (int i = 0; i < SitePolicy::SettingCount; ++i) {
            const Setting s = Setting(i);
            const QString name = SitePolicy::storedName(s);
            // Texts are compared, not numbers: a row holding " 15" reads as 15 but differs from
            // "15", so it is rewritten.
            const QString wanted = QString::number(policy.value(s));
            if (SiteSettings::Value(store, name) == wanted)
                continue;
            // A missing or damaged row is written even when the value it
            // reads as stays, so that the store holds every setting.
            SiteSettings::SetValue(store, name, wanted);
            // Such a repair changes no value in force, so it is neither audited nor counted in the
            // result.
            if (before.value(s) == policy.value(s))
                continue;
            AuditTrail::Record(store, AuditTrail::Kind::PolicyChanged,
                QStringLiteral("%1: %2 -> %3")
                    .arg(SitePolicy::propertyName(s))
                    .arg(before.value(s))
                    .arg(policy.value(s)));
            ++changed;
        }
    });
    return changed;
}

// Each host value is measured against the site's. With a site idle lock of 15 minutes, a host's 10
// is taken, while its 30 or 0 (off) leaves 15 and is reported when report is set. A host that
// gives no value, or the same one, changes nothing and is not reported.
SitePolicy Effective(const SitePolicy &site, const HostPolicy &host, bool report)
{
    SitePolicy effective = site;
    for (int i = 0; i < SitePolicy::SettingCount; ++i) {
        const Setting s = Setting(i);
        if (!host.values[i])
            continue;
        const int asked = *host.values[i];
        if (SitePolicy::isStricter(s, asked, site.value(s)))
            effective.setValue(s, asked);
        else if (asked != site.value(s) && report)
            reportWeaker(s, asked, site.value(s));
    }
    return effective;
}

// After this, a weaker host value is told again the next time Effective meets it with report set.
void ForgetReported()
{
    QMutexLocker locker(&reportedLock);
    reported().clear();
}

} // namespace SitePolicyStore
