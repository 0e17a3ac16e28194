/*
 * Shows or changes the site's password policy from command-line options. run() picks the action;
 * set() starts from the stored policy, lays the given options over it, writes the result together
 * with the profile minimums and ends by calling show(). The tables IntOptions and FlagOptions tie
 * option names to fields of PasswordPolicy, and addOptions() must declare the same names for the
 * parser to know them. Every option is checked before the policy is written, so one bad value
 * leaves it as it was.
 */
#include "admintool/policycommand.h"

#include "admintool/adminstore.h"
#include "admintool/commandline.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/store.h"
#include "store/passwordpolicystore.h"
#include "store/securitytables.h"

#include <QCommandLineParser>
#include <QHash>
#include <cstdio>
#include <optional>

namespace PolicyCommand {

namespace {

using namespace AdminCommandLine;

// Writes UTF-8 whatever the locale, and flushes after each line so that output and error messages
// keep their order when both go to one place.
void print(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString onOff(bool value) { return value ? QStringLiteral("on") : QStringLiteral("off"); }

// A numeric option with its inclusive bounds and the policy field it sets, held as a pointer to
// member so that one loop in changed() serves them all.
struct IntOption {
    const char *name;
    int low;
    int high;
    int PasswordPolicy::*field;
};

struct FlagOption {
    const char *name;
    bool PasswordPolicy::*field;
};

// The bounds are used as they stand except a high of 0: min-classes takes 1 to 4, max-repeat 0 to
// PasswordPolicy::longest().
const IntOption IntOptions[] = {
    {"min-length", PasswordPolicy::ShortestMinimum, 0, &PasswordPolicy::minLength},
    {"min-classes", 1, 4, &PasswordPolicy::minClasses},
    {"max-repeat", 0, 0, &PasswordPolicy::maxRepeat},
};

// A further on/off option needs a line here and a declaration in addOptions(); changed() picks it
// up by itself, while show() prints each field by hand.
const FlagOption FlagOptions[] = {
    {"dictionary", &PasswordPolicy::dictionaryCheck},
    {"user-check", &PasswordPolicy::userCheck},
    {"profile-minimum", &PasswordPolicy::profileMinimum},
    {"change-when-stricter", &PasswordPolicy::changeWhenStricter},
};

// 0 as an upper bound stands for the longest password.
int high(const IntOption &o) { return o.high ? o.high : PasswordPolicy::longest(); }

// Keyed by description, which is the name typed in PROFILE=N; if two profiles share one, the row
// read last wins.
QHash<QString, int> profileIds(odb::Store &store)
{
    QHash<QString, int> ids;
    odb::Statement st(store, QStringLiteral("SELECT PROF_ID, PROF_DESCRIPTION FROM Profiles"));
    while (st.step())
        ids.insert(st.value(1, odb::FieldType::String).toString(),
                   st.value(0, odb::FieldType::Integer).toInt());
    return ids;
}

int show(odb::Store &store)
{
    const PasswordPolicy p = PasswordPolicyStore::Read(store);
    print(stdout, QStringLiteral("min-length: %1 (longest password: %2)")
                      .arg(p.minLength)
                      .arg(PasswordPolicy::longest()));
    print(stdout, QStringLiteral("min-classes: %1").arg(p.minClasses));
    print(stdout, QStringLiteral("max-repeat: %1").arg(p.maxRepeat));
    print(stdout, QStringLiteral("dictionary: %1").arg(onOff(p.dictionaryCheck)));
    print(stdout, QStringLiteral("user-check: %1").arg(onOff(p.userCheck)));
    print(stdout, QStringLiteral("site-words: %1").arg(p.siteWords.join(QLatin1Char(' '))));
    print(stdout, QStringLiteral("profile-minimum: %1").arg(onOff(p.profileMinimum)));
    print(stdout, QStringLiteral("change-when-stricter: %1").arg(onOff(p.changeWhenStricter)));
    // minimums is keyed by profile id, and ids supplies the name to print. The profiles come out
    // in hash order, not sorted.
    const QMap<int, int> minimums = PasswordPolicyStore::ProfileMinimums(store);
    const QHash<QString, int> ids = profileIds(store);
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        // A profile without an entry yields 0 from value() and is left out, like one stored as 0.
        if (minimums.value(it.value()) > 0)
            print(stdout, QStringLiteral("profile %1: min-length %2")
                              .arg(it.key())
                              .arg(minimums.value(it.value())));
    }
    return Success;
}

// The policy the options describe, from the stored one; nullopt after a
// usage error was printed.
std::optional<PasswordPolicy> changed(const QCommandLineParser &parser, PasswordPolicy policy)
{
    for (const IntOption &o : IntOptions) {
        const QString name = QLatin1String(o.name);
        // An option not given keeps the stored value, which is already in policy.
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        const int value = parser.value(name).toInt(&ok);
        // ok catches text that is no number: toInt() returns 0 for it, which max-repeat would
        // accept. --min-classes 5 fails on the upper bound, --max-repeat 0 passes.
        if (!ok || value < o.low || value > high(o)) {
            print(stderr, QStringLiteral("policy: --%1 must be a number from %2 to %3.")
                              .arg(name).arg(o.low).arg(high(o)));
            return std::nullopt;
        }
        policy.*o.field = value;
    }
    for (const FlagOption &o : FlagOptions) {
        const QString name = QLatin1String(o.name);
        if (!parser.isSet(name))
            continue;
        const QString value = parser.value(name);
        // The match is exact, so "On" or "1" is refused instead of being read as off.
        if (value != QLatin1String("on") && value != QLatin1String("off")) {
            print(stderr, QStringLiteral("policy: --%1 must be on or off.").arg(name));
            return std::nullopt;
        }
        policy.*o.field = value == QLatin1String("on");
    }
    if (parser.isSet(QStringLiteral("site-words"))) {
        policy.siteWords = PasswordPolicy::parseWords(parser.value(QStringLiteral("site-words")));
        // The limit applies to the text form of the parsed list, not to the option as typed.
        if (policy.siteWordsText().size() > SecurityTables::SiteWordsSize) {
            print(stderr, QStringLiteral("policy: the site words take more than %1 characters.")
                              .arg(SecurityTables::SiteWordsSize));
            return std::nullopt;
        }
    }
    return policy;
}

// "PROFILE=N" pairs; nullopt after a usage error was printed.
std::optional<QList<QPair<int, int>>> profileMinimums(const QCommandLineParser &parser,
                                                      odb::Store &store)
{
    QList<QPair<int, int>> out;
    const QHash<QString, int> ids = profileIds(store);
    for (const QString &pair : parser.values(QStringLiteral("profile-min-length"))) {
        // The last equals sign splits the pair, so a profile name may contain one: "A=B=8" gives
        // profile "A=B" and 8.
        const int equals = pair.lastIndexOf(QLatin1Char('='));
        bool ok = false;
        // With no equals sign, or nothing before it, ok stays false and the pair is refused below;
        // so is "A=", since empty text is no number.
        const int value = equals > 0 ? pair.mid(equals + 1).toInt(&ok) : 0;
        const QString profile = pair.left(equals);
        if (!ok || value < 0 || value > PasswordPolicy::longest()) {
            print(stderr, QStringLiteral("policy: --profile-min-length must be PROFILE=N, N from "
                                         "0 to %1.").arg(PasswordPolicy::longest()));
            return std::nullopt;
        }
        // Needed because value() would answer 0 for an unknown name, and the minimum would be set
        // for that id.
        if (!ids.contains(profile)) {
            print(stderr, QStringLiteral("policy: no profile \"%1\".").arg(profile));
            return std::nullopt;
        }
        out.append({ids.value(profile), value});
    }
    return out;
}

int set(const QCommandLineParser &parser, TAdminStore &admin)
{
    odb::Store &store = admin.database()->store();
    const std::optional<PasswordPolicy> policy =
        changed(parser, PasswordPolicyStore::Read(store));
    if (!policy)
        return UsageError;
    const auto minimums = profileMinimums(parser, store);
    if (!minimums)
        return UsageError;
    // Reached only when both sets of options are good, so a usage error returns without calling
    // it.
    admin.ensureSecurityTables();
    int marked = 0;
    store.write([&] {
        for (const auto &m : *minimums)
            PasswordPolicyStore::SetProfileMinimum(store, m.first, m.second);
        marked = PasswordPolicyStore::Save(store, *policy);
    });
    if (marked > 0)
        print(stdout, QStringLiteral("Users who must change their password at the next login: "
                                     "%1.").arg(marked));
    // Reads the policy back from the store, so the output is what was saved rather than what was
    // asked for.
    return show(store);
}

} // namespace

// Each option here takes a value. When one is repeated, value() in changed() returns the last;
// profile-min-length is read with values() instead, which is what makes it repeatable.
void addOptions(QCommandLineParser &parser)
{
    parser.addPositionalArgument(QStringLiteral("ACTION"),
                                 QStringLiteral("show, or set with the options to change."));
    parser.addOption({QStringLiteral("min-length"),
                      QStringLiteral("Minimum length, %1 to %2 (the longest a password can be).")
                          .arg(PasswordPolicy::ShortestMinimum)
                          .arg(PasswordPolicy::longest()),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("min-classes"),
                      QStringLiteral("Character classes required, 1 to 4."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("max-repeat"),
                      QStringLiteral("Most identical characters in a row (0: no limit)."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("dictionary"),
                      QStringLiteral("Refuse dictionary words: on or off."), QStringLiteral("on|off")});
    parser.addOption({QStringLiteral("user-check"),
                      QStringLiteral("Refuse the user name and real name: on or off."),
                      QStringLiteral("on|off")});
    parser.addOption({QStringLiteral("site-words"),
                      QStringLiteral("The words the site refuses, separated by blanks or commas "
                                     "(replaces the list; \"\" empties it)."),
                      QStringLiteral("WORDS")});
    parser.addOption({QStringLiteral("profile-minimum"),
                      QStringLiteral("Whether a profile may require a longer minimum: on or off."),
                      QStringLiteral("on|off")});
    parser.addOption({QStringLiteral("profile-min-length"),
                      QStringLiteral("A profile's own minimum length (0 removes it); repeatable."),
                      QStringLiteral("PROFILE=N")});
    parser.addOption({QStringLiteral("change-when-stricter"),
                      QStringLiteral("Make every user change the password at the next login "
                                     "when a stricter policy is saved: on or off."),
                      QStringLiteral("on|off")});
}

int run(const QCommandLineParser &parser, TAdminStore &store)
{
    // A missing action arrives as an empty string and falls through to the usage error.
    const QString action = parser.positionalArguments().value(0);
    if (action == QLatin1String("show"))
        return show(store.database()->store());
    if (action == QLatin1String("set"))
        return set(parser, store);
    print(stderr, QStringLiteral("policy: the action must be show or set, not \"%1\".").arg(action));
    return UsageError;
}

} // namespace PolicyCommand
