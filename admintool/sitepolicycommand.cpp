/*
 * Shows or changes the site's lockout and time settings through one table of options. The table's
 * index is also the setting's number, so declaring, parsing and printing are loops over the same
 * rows. With no option given, run prints the stored policy; otherwise changed applies the options
 * to a copy and checks it, and run writes the accepted copy and prints what the store then holds.
 */
#include "admintool/sitepolicycommand.h"

#include "admintool/adminstore.h"
#include "admintool/commandline.h"
#include "platform/db/database.h"
#include "platform/db/store.h"
#include "store/sitepolicy.h"
#include "texts/catalog.h"

#include <QCommandLineParser>

#include <cstdio>
#include <optional>

namespace SitePolicyCommand {

using namespace AdminCommandLine;

namespace {

void printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// One row per setting: the option's name without dashes, the placeholder for its value in the
// help, and the help text to which addOptions adds the range and default. A setting added to
// SitePolicy without a row here still compiles and leaves null pointers in the last row.
struct Option {
    const char *name;
    const char *unit;
    const char *help;
};

// In the order of SitePolicy::Setting.
const Option Options[SitePolicy::SettingCount] = {
    {"lockout-threshold", "N", "Wrong passwords that lock a name (0: never lock)"},
    {"lockout-window", "MIN", "Minutes within which those wrong passwords must fall"},
    {"lockout-minutes", "MIN", "Minutes a locked name stays locked"},
    {"superuser-delay", "S", "The superuser's longest wait after wrong passwords, in seconds"},
    {"audit-retention", "DAYS", "Days the audit trail keeps events (0: keep them all)"},
    {"idle-lock", "MIN", "Idle minutes before a workstation locks (0: never)"},
    {"expiry-warning", "DAYS", "Days before a password or account expires that the login warns (0: never)"},
};

void show(const SitePolicy &policy)
{
    // The index links name and value: row 1, "lockout-window", is printed with the value of
    // SitePolicy::Setting(1). Reordering the table alone would put values under the wrong names.
    for (int i = 0; i < SitePolicy::SettingCount; ++i)
        printLine(stdout, QStringLiteral("%1: %2")
                              .arg(QLatin1String(Options[i].name))
                              .arg(policy.value(SitePolicy::Setting(i))));
}

// The stored policy with the options' changes; nullopt after a usage error
// was printed. The ranges are the policy's own, the same the
// administration window applies.
std::optional<SitePolicy> changed(const QCommandLineParser &parser, SitePolicy policy)
{
    for (int i = 0; i < SitePolicy::SettingCount; ++i) {
        const QString name = QLatin1String(Options[i].name);
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        // Surrounding spaces are dropped first; "2.5", "10m" and an empty value are refused.
        const int value = parser.value(name).trimmed().toInt(&ok);
        if (!ok) {
            printLine(stderr, QStringLiteral("site-policy: --%1 must be a whole number, not \"%2\".")
                                  .arg(name, parser.value(name)));
            return std::nullopt;
        }
        // Changes the local copy, so a later bad option leaves the stored policy as it was.
        policy.setValue(SitePolicy::Setting(i), value);
    }
    // Runs after all the options are applied and covers the whole policy, including values that
    // were stored before and not given now.
    const QString problem = policy.problem();
    if (!problem.isEmpty()) {
        printLine(stderr, Catalog::format(40851, problem));
        return std::nullopt;
    }
    return policy;
}

bool anyChange(const QCommandLineParser &parser)
{
    for (const Option &o : Options) {
        if (parser.isSet(QLatin1String(o.name)))
            return true;
    }
    return false;
}

} // namespace

void addOptions(QCommandLineParser &parser)
{
    for (int i = 0; i < SitePolicy::SettingCount; ++i) {
        const SitePolicy::Setting s = SitePolicy::Setting(i);
        // The range and the default are asked from SitePolicy, the default from a freshly
        // constructed one, so the help shows the built-in value and not the site's stored one.
        parser.addOption({QLatin1String(Options[i].name),
                          QStringLiteral("%1, %2 to %3 (default %4).")
                              .arg(QLatin1String(Options[i].help))
                              .arg(SitePolicy::lowest(s))
                              .arg(SitePolicy::highest(s))
                              .arg(SitePolicy().value(s)),
                          QLatin1String(Options[i].unit)});
    }
}

int run(const QCommandLineParser &parser, TAdminStore &store)
{
    // Comes before any read, since showing the policy needs the store as much as changing it does.
    store.ensureSecurityTables();
    odb::Store &s = store.database()->store();
    if (!anyChange(parser)) {
        show(SitePolicyStore::Read(s));
        return Success;
    }
    // Starting from the stored policy is what keeps the settings not named on the command line.
    const std::optional<SitePolicy> wanted = changed(parser, SitePolicyStore::Read(s));
    if (!wanted)
        return UsageError;
    SitePolicyStore::Write(s, *wanted);
    show(SitePolicyStore::Read(s));
    return Success;
}

} // namespace SitePolicyCommand
