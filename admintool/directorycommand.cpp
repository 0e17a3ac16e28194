/*
 * Carries out the directory command: it shows and changes the stored directory configuration,
 * tries a login against it, links a store user to a directory person, and deactivates linked users
 * who are gone from the directory or in no mapped group. run() picks the action from the first
 * positional argument, and each action works from the configuration it reads from the store and
 * returns an AdminCommandLine exit code. addOptions() must have set up the parser before it
 * parses, since the actions ask for options by name. link() and sync() search the directory
 * through searchConfig(), because no person logs in there.
 */
#include "admintool/directorycommand.h"

#include "admintool/adminstore.h"
#include "admintool/commandline.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/ldap/ldaperror.h"
#include "platform/exception.h"
#include "store/audittrail.h"
#include "store/directoryaccount.h"
#include "store/directoryauthenticator.h"
#include "store/directoryconfigstore.h"
#include "store/directorylinks.h"
#include "store/passwordvault.h"
#include "store/securitytables.h"
#include "texts/catalog.h"

#include <QCommandLineParser>
#include <QHash>
#include <cstdio>
#include <optional>

namespace DirectoryCommand {

namespace {

using namespace AdminCommandLine;

// Encodes as UTF-8 whatever the locale. Flushing after each line keeps standard output and
// standard error in order when both go to the same place.
void print(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString onOff(bool value) { return value ? QStringLiteral("on") : QStringLiteral("off"); }

// Keyed by description because --group names profiles that way; showing a profile uses the reverse
// lookup, key(). Of two profiles with the same description the one read last stays, as insert()
// replaces.
QHash<QString, int> profileIds(odb::Store &store)
{
    QHash<QString, int> ids;
    odb::Statement st(store, QStringLiteral("SELECT PROF_ID, PROF_DESCRIPTION FROM Profiles"));
    while (st.step())
        ids.insert(st.value(1, odb::FieldType::String).toString(), st.value(0, odb::FieldType::Integer).toInt());
    return ids;
}

// The text options and the members they set.
struct TextOption {
    const char *name;
    const char *help;
    // A pointer to member, so that c.*o.field reaches the same member in whichever configuration
    // is at hand: show() reads through it and applyOptions() assigns through it.
    QString DirectoryConfig::*field;
};

// One row is enough for a new text setting: addOptions() registers it, applyOptions() stores it
// and show() prints it, with name serving as both option and label. The order here is the order of
// the printed lines.
const TextOption TextOptions[] = {
    { "ca-file", "CA certificate file (PEM) the server's certificate must chain to.", &DirectoryConfig::caFile },
    { "base", "Base DN of the searches.", &DirectoryConfig::baseDn },
    { "user-filter", "Filter that finds a person; %s stands for the typed name.", &DirectoryConfig::userFilter },
    { "display-attribute", "Attribute holding the display name.", &DirectoryConfig::displayAttribute },
    { "id-attribute", "Stable identifier attribute (entryUUID, objectGUID).", &DirectoryConfig::idAttribute },
    { "member-attribute", "Attribute of the person listing their groups (memberOf); empty: group search.",
        &DirectoryConfig::memberAttribute },
    { "group-filter", "Filter that finds a person's groups; %d stands for the person's DN.",
        &DirectoryConfig::groupFilter },
    { "bind-template", "Bind name of a person, %s for the typed name (uid=%s,ou=people,dc=example,dc=com; "
                       "%s@example.com; EXAMPLE\\%s): the login binds as the person, with no service account.",
        &DirectoryConfig::bindTemplate },
    { "service-dn", "DN of the service account that searches people before their bind (empty: none; its password "
                    "is then dropped).",
        &DirectoryConfig::serviceDn },
};

struct FlagOption {
    const char *name;
    bool DirectoryConfig::*field;
};

// Unlike the text options, these are printed by show() one by one, with the servers between them,
// so a new flag also needs a line there.
const FlagOption FlagOptions[] = {
    { "enabled", &DirectoryConfig::enabled },
    { "start-tls", &DirectoryConfig::startTls },
    { "allow-plain", &DirectoryConfig::allowPlain },
};

QString mappingText(odb::Store &store, const DirectoryConfig::GroupMapping &m)
{
    // key() searches by value. A mapping whose profile no longer exists still shows its number: id
    // 7 with no row in Profiles prints as "GROUP -> #7".
    const QString profile = profileIds(store).key(m.profileId, QStringLiteral("#%1").arg(m.profileId));
    return m.group + QStringLiteral(" -> ") + profile;
}

int show(odb::Store &store)
{
    const DirectoryConfig c = DirectoryConfigStore::Read(store);
    print(stdout, QStringLiteral("enabled: %1").arg(onOff(c.enabled)));
    print(stdout, QStringLiteral("uri: %1").arg(c.uris.join(QLatin1Char(' '))));
    print(stdout, QStringLiteral("start-tls: %1").arg(onOff(c.startTls)));
    print(stdout, QStringLiteral("allow-plain: %1").arg(onOff(c.allowPlain)));
    for (const TextOption &o : TextOptions)
        print(stdout, QStringLiteral("%1: %2").arg(QLatin1String(o.name), c.*o.field));
    // Tells only whether a password is stored; the password itself is never printed.
    print(stdout, QStringLiteral("service-password: %1").arg(c.servicePassword.isEmpty() ? QStringLiteral("(none)")
                                                                                         : QStringLiteral("(set)")));
    print(stdout, QStringLiteral("timeout: %1 ms").arg(c.timeoutMs));
    for (int i = 0; i < c.groups.size(); ++i)
        print(stdout, QStringLiteral("group %1: %2").arg(i + 1).arg(mappingText(store, c.groups.at(i))));
    return Success;
}

std::optional<bool> parseOnOff(const QString &name, const QString &value)
{
    if (value == QLatin1String("on"))
        return true;
    if (value == QLatin1String("off"))
        return false;
    print(stderr, QStringLiteral("--%1 must be on or off, not \"%2\".").arg(name, value));
    return std::nullopt;
}

// The configuration the options make of the stored one; nullopt after a
// usage error.
std::optional<DirectoryConfig> applyOptions(const QCommandLineParser &parser, odb::Store &store)
{
    // Starting from the stored configuration means that a setting whose option is not given keeps
    // its value.
    DirectoryConfig c = DirectoryConfigStore::Read(store);
    const QString preset = parser.value(QStringLiteral("preset"));
    const bool ad = preset == QLatin1String("ad");
    if (!preset.isEmpty()) {
        if (preset != QLatin1String("openldap") && preset != QLatin1String("ad")) {
            print(stderr, QStringLiteral("--preset must be openldap or ad."));
            return std::nullopt;
        }
        // Only the members that depend on the kind of server are taken from the preset; servers,
        // flags, base and groups stay as stored. This comes before the text options are applied,
        // so an explicit --user-filter wins over the preset's.
        const DirectoryConfig p = ad ? DirectoryConfig::activeDirectory() : DirectoryConfig::openLdap();
        c.userFilter = p.userFilter;
        c.displayAttribute = p.displayAttribute;
        c.idAttribute = p.idAttribute;
        c.memberAttribute = p.memberAttribute;
        c.groupFilter = p.groupFilter;
    }
    // The list is replaced, not extended: adding a failover server means giving the existing ones
    // again.
    if (parser.isSet(QStringLiteral("uri")))
        c.uris = parser.values(QStringLiteral("uri"));
    for (const FlagOption &o : FlagOptions) {
        const QString name = QLatin1String(o.name);
        if (!parser.isSet(name))
            continue;
        const std::optional<bool> value = parseOnOff(name, parser.value(name));
        // Asks whether a value was parsed, not whether it is true: "off" gives an optional that
        // holds false, and goes on.
        if (!value)
            return std::nullopt;
        c.*o.field = *value;
    }
    // isSet() is tested rather than the text, so an option given with an empty value clears the
    // stored setting. The loop must stay ahead of the bind template below, which is built from the
    // base DN it leaves in c.
    for (const TextOption &o : TextOptions)
        if (parser.isSet(QLatin1String(o.name)))
            c.*o.field = parser.value(QLatin1String(o.name));
    // A preset binds as the person, by a name made from the base it ends
    // up with, unless the bind name is given.
    if (!preset.isEmpty() && !parser.isSet(QStringLiteral("bind-template")))
        c.bindTemplate = (ad ? DirectoryConfig::activeDirectory(c.baseDn) : DirectoryConfig::openLdap(c.baseDn))
                             .bindTemplate;
    if (parser.isSet(QStringLiteral("timeout"))) {
        bool ok = false;
        c.timeoutMs = parser.value(QStringLiteral("timeout")).toInt(&ok);
        // toInt() also returns 0 for text that is no number; ok tells that from a typed 0.
        if (!ok) {
            print(stderr, QStringLiteral("--timeout must be a number of milliseconds."));
            return std::nullopt;
        }
    }
    if (parser.isSet(QStringLiteral("group"))) {
        const QHash<QString, int> ids = profileIds(store);
        // Giving --group once replaces the whole list. Only the local copy is emptied, so a bad
        // pair further on leaves the stored mappings as they were.
        c.groups.clear();
        for (const QString &pair : parser.values(QStringLiteral("group"))) {
            // The last equals sign separates the two, because a group DN contains some itself:
            // "cn=admins,dc=example=Operators" gives the group "cn=admins,dc=example" and the
            // profile "Operators". A profile description with an equals sign therefore cannot be
            // named here.
            const int at = pair.lastIndexOf(QLatin1Char('='));
            const QString profile = at < 0 ? QString() : pair.mid(at + 1);
            // at is -1 with no equals sign and 0 with an empty group. An unknown profile has to be
            // stopped here, since ids.value() would turn it into 0, which test() and sync() take
            // as no profile.
            if (at <= 0 || !ids.contains(profile)) {
                print(stderr, QStringLiteral("--group must be GROUP=PROFILE with an existing profile: \"%1\".").arg(pair));
                return std::nullopt;
            }
            c.groups.append({ pair.left(at), ids.value(profile) });
        }
    }
    // With --ask-service-password alone the file name is empty, which makes ReadSecret() ask the
    // terminal; with both options the file is used. The secret comes last, so a mistake in another
    // option is reported before anyone has to type a password.
    if (parser.isSet(QStringLiteral("service-password-file")) || parser.isSet(QStringLiteral("ask-service-password"))) {
        const std::optional<QString> secret = ReadSecret(parser.value(QStringLiteral("service-password-file")),
            QStringLiteral("Service account password: "));
        if (!secret)
            return std::nullopt;
        c.servicePassword = *secret;
    }
    return c;
}

int set(const QCommandLineParser &parser, TAdminStore &admin)
{
    admin.ensureSecurityTables();
    odb::Store &store = admin.database()->store();
    const std::optional<DirectoryConfig> c = applyOptions(parser, store);
    if (!c)
        return UsageError;
    // The check is on the merged configuration, not on the options alone, so a change can be
    // refused because of how it combines with a stored setting. Nothing has been saved at this
    // point.
    const QString problem = DirectoryConfigStore::Problem(*c);
    if (!problem.isEmpty()) {
        print(stderr, Catalog::format(40618, problem));
        return InvalidInput;
    }
    DirectoryConfigStore::Save(store, *c);
    AuditTrail::Record(store, AuditTrail::Kind::RegistryChanged, QStringLiteral("directory configuration changed"),
        QStringLiteral("ostreladmin"));
    print(stdout, Catalog::text(40617));
    // Only a notice: the configuration is saved by now, and the exit code is still the one show()
    // returns.
    if (DirectoryConfigStore::KeepsServicePassword(store, *c))
        print(stderr, Catalog::text(40881));
    // show() reads the configuration from the store again, so the lines printed are what was saved
    // rather than what was asked for.
    return show(store);
}

// The catalog's words for a directory problem.
QString problemText(DirectoryAuthenticator::Problem problem, const QString &name)
{
    using Problem = DirectoryAuthenticator::Problem;
    // Both callers come here only with a problem set, so None is listed just to complete the
    // switch; it shares the general text with Failed. Without a default label, a compiler can warn
    // when a new problem has no case.
    switch (problem) {
    case Problem::Unavailable:
        return Catalog::text(40600);
    case Problem::TlsFailed:
        return Catalog::text(40601);
    case Problem::ServiceRefused:
        return Catalog::text(40602);
    case Problem::Ambiguous:
        return Catalog::format(40605, name);
    case Problem::Failed:
    case Problem::None:
        break;
    }
    return Catalog::text(40606);
}

int test(const QCommandLineParser &parser, odb::Store &store)
{
    // Position 0 is the action. value() gives an empty string for a missing argument, where at()
    // would stop the program.
    const QString name = parser.positionalArguments().value(1);
    if (name.isEmpty()) {
        print(stderr, QStringLiteral("directory test: missing NAME."));
        return UsageError;
    }
    const DirectoryConfig config = DirectoryConfigStore::Read(store);
    const std::optional<QString> password = ReadSecret(parser.value(QStringLiteral("user-password-file")),
        QStringLiteral("Password of %1 in the directory: ").arg(name));
    if (!password)
        return UsageError;
    const DirectoryAuthenticator::TestResult r = DirectoryAuthenticator::test(config, name, *password);
    using Problem = DirectoryAuthenticator::Problem;
    // The server counts as reached when there was no problem, when the name matched several
    // people, or when the person was found and a later step failed. Any other problem leaves the
    // line with the servers out.
    const bool reached = r.problem == Problem::None || r.problem == Problem::Ambiguous || r.found;
    if (reached)
        print(stdout, Catalog::format(40610, config.uris.join(QLatin1Char(' '))));
    if (r.problem != Problem::None) {
        print(stdout, problemText(r.problem, name));
        if (!r.detail.isEmpty())
            print(stdout, r.detail);
    }
    // A problem that arose after the person was found does not end the report here: the DN, the
    // bind result and the profile are still printed below.
    if (!reached || r.problem == Problem::Ambiguous)
        return InvalidInput;
    if (!r.found) {
        print(stdout, r.bindsAsPerson ? Catalog::text(40883) : Catalog::format(40612, name));
        return InvalidInput;
    }
    print(stdout, Catalog::format(40611, r.person.dn));
    print(stdout, Catalog::text(r.bound ? 40613 : 40614));
    // A profile id of 0 means that no mapping applies. The name looked up for it is not used, as
    // the next line then prints the other text.
    const QString profile = profileIds(store).key(r.profileId);
    print(stdout, r.profileId ? Catalog::format(40615, profile) : Catalog::text(40616));
    // Both are required, so a person whose bind succeeded but whose groups map to no profile still
    // gives InvalidInput.
    return r.bound && r.profileId ? Success : InvalidInput;
}

// The caller owns the open table. link() and sync() rely on findKey() leaving it on the row found:
// the field reads and the edit() that follow name no key of their own.
std::unique_ptr<odb::Table> usersTable(TAdminStore &admin)
{
    auto table = std::make_unique<odb::Table>();
    table->setTableName(QStringLiteral("users.DB"));
    table->setDatabaseName(admin.databaseName());
    table->open();
    return table;
}

// The configuration for a command that searches the directory with no
// person logging in: an account given for this run (--bind-dn, its
// password from --bind-password-file or the terminal; never stored), else
// the stored service account, else, when the site binds as the person,
// none at all: nullopt after saying so. Without a bind template an
// anonymous search stays possible, as the login does it.
std::optional<DirectoryConfig> searchConfig(const QCommandLineParser &parser, const DirectoryConfig &stored)
{
    DirectoryConfig c = stored;
    // Only the copy loses its template, so that the search does not bind under a person's name;
    // bindsAsPerson() is asked of the stored configuration further down.
    c.bindTemplate.clear();
    const QString bindDn = parser.value(QStringLiteral("bind-dn"));
    if (!bindDn.isEmpty()) {
        const std::optional<QString> secret = ReadSecret(parser.value(QStringLiteral("bind-password-file")),
            QStringLiteral("Password of %1: ").arg(bindDn));
        if (!secret)
            return std::nullopt;
        // Name and password are replaced together, so the stored service password is never sent
        // with another account's DN.
        c.serviceDn = bindDn;
        c.servicePassword = *secret;
        return c;
    }
    if (stored.bindsAsPerson()) {
        print(stderr, Catalog::text(40882));
        return std::nullopt;
    }
    return c;
}

int link(const QCommandLineParser &parser, TAdminStore &admin)
{
    const QString user = parser.positionalArguments().value(1);
    const QString dirName = parser.positionalArguments().value(2);
    if (user.isEmpty() || dirName.isEmpty()) {
        print(stderr, QStringLiteral("directory link: USER and DIRECTORY-NAME are needed."));
        return UsageError;
    }
    admin.ensureSecurityTables();
    odb::Store &store = admin.database()->store();
    std::unique_ptr<odb::Table> users = usersTable(admin);
    // "master" is refused even if the table has such a row, with the same message as an unknown
    // name.
    if (user == QLatin1String("master") || !users->findKey({ user })) {
        print(stderr, QStringLiteral("directory link: no user \"%1\" to link.").arg(user));
        return InvalidInput;
    }
    const std::optional<DirectoryConfig> config = searchConfig(parser, DirectoryConfigStore::Read(store));
    if (!config)
        return InvalidInput;
    DirectoryAuthenticator directory(*config);
    // find() returns false both when the directory could not answer and when nobody matched;
    // problem() decides which message is right. person() is used only after it returned true.
    if (!directory.find(dirName)) {
        const bool problem = directory.problem() != DirectoryAuthenticator::Problem::None;
        print(stderr, problem ? problemText(directory.problem(), dirName) : Catalog::format(40612, dirName));
        return InvalidInput;
    }
    const QString already = DirectoryLinks::UserFor(store, directory.person().id);
    // One directory person leads to one store user at most. Linking the same pair again is let
    // through and simply repeats the write.
    if (!already.isEmpty() && already != user) {
        print(stderr, QStringLiteral("directory link: %1 is linked to user \"%2\" already.").arg(dirName, already));
        return InvalidInput;
    }
    // The row and its link change together: the store password stops
    // working in the same transaction that makes the row the directory's.
    store.write([&] {
        // Read before the field is overwritten, since Discard() needs the old value once the row
        // holds the new one.
        const QString replaced = users->fieldByName(QStringLiteral("USER_PWD"))->asString();
        users->edit();
        users->fieldByName(QStringLiteral("USER_PWD"))->setAsString(DirectoryAccount::UnusablePassword());
        users->post();
        // The store password's hash goes with it (the history keeps its own).
        PasswordVault::Discard(store, replaced);
        // The link is made on the directory's identifier, which is also what UserFor() and sync()
        // look up. The typed name goes along with it.
        DirectoryLinks::Add(store, directory.person().id, user, dirName);
        AuditTrail::Record(store, AuditTrail::Kind::UserChanged,
            QStringLiteral("%1 linked to directory person %2").arg(user, dirName), QStringLiteral("ostreladmin"));
    });
    print(stdout, Catalog::format(40621, user));
    return Success;
}

int sync(const QCommandLineParser &parser, TAdminStore &admin)
{
    const bool apply = parser.isSet(QStringLiteral("apply"));
    // The two are equal when both options are given and when neither is, so one comparison refuses
    // both cases.
    if (apply == parser.isSet(QStringLiteral("dry-run"))) {
        print(stderr, QStringLiteral("directory sync: give exactly one of --dry-run and --apply."));
        return UsageError;
    }
    odb::Store &store = admin.database()->store();
    const DirectoryConfig config = DirectoryConfigStore::Read(store);
    // Checked before searchConfig(), which might ask for a password that would be of no use
    // without a server.
    if (config.uris.isEmpty()) {
        print(stderr, Catalog::text(40622));
        return InvalidInput;
    }
    // Two configurations are in use from here: search only gives access to the directory, while
    // config supplies the group mappings for profileFor().
    const std::optional<DirectoryConfig> search = searchConfig(parser, config);
    if (!search)
        return InvalidInput;
    const QList<DirectoryLinks::Link> links = DirectoryLinks::All(store);
    QStringList ids;
    for (const DirectoryLinks::Link &l : links)
        ids << l.directoryId;
    QHash<QString, DirectoryPerson> people;
    try {
        DirectoryAuthenticator directory(*search);
        // A linked id that is not in people afterwards counts as gone, so a failed query must not
        // look like a short answer. That is why an ELdapError ends the command before any user row
        // is touched.
        for (const DirectoryPerson &p : directory.lookUp(ids))
            people.insert(p.id, p);
    } catch (const ELdapError &error) {
        // Nobody is deactivated on a directory that cannot be asked.
        print(stderr, error.kind() == ELdapError::Kind::Unavailable ? Catalog::text(40600) : Catalog::text(40606));
        print(stderr, error.message());
        return StoreError;
    }
    std::unique_ptr<odb::Table> users = usersTable(admin);
    for (const DirectoryLinks::Link &l : links) {
        // Skips links whose user row no longer exists and users who are inactive already, so a
        // second --apply neither reports nor records them again. findKey() has to come first, as
        // the field is read from the row it finds. Nothing here makes a user active again.
        if (!users->findKey({ l.userName }) || !users->fieldByName(QStringLiteral("USER_ACTIVE"))->asBoolean())
            continue;
        const bool gone = !people.contains(l.directoryId);
        // gone is tested first because people.value() would give an empty person for a missing id.
        // A profile of 0 means that none of the person's groups is mapped, and the user goes on to
        // be deactivated.
        if (!gone && DirectoryAuthenticator::profileFor(config, people.value(l.directoryId).groups) != 0)
            continue;
        const QString reason = gone ? QStringLiteral("gone from the directory") : QStringLiteral("in no mapped group");
        const QString line = QStringLiteral("%1 (%2, %3)").arg(l.userName, l.directoryName, reason);
        // Both modes share all the steps above, so a dry run names the users that --apply would
        // deactivate at that moment.
        if (!apply) {
            print(stdout, Catalog::format(40620, line));
            continue;
        }
        // Each user has a transaction of their own, holding the change and its audit entry
        // together. If a later one fails, the users handled before it stay deactivated and
        // recorded.
        store.write([&] {
            users->edit();
            users->fieldByName(QStringLiteral("USER_ACTIVE"))->setAsBoolean(false);
            users->post();
            AuditTrail::Record(store, AuditTrail::Kind::UserChanged,
                QStringLiteral("%1 deactivated by directory sync: %2").arg(l.userName, reason),
                QStringLiteral("ostreladmin"));
        });
        // Printed only after the write has returned, so a line stands for a change that was made.
        print(stdout, Catalog::format(40619, line));
    }
    // The exit code does not depend on whether anyone was listed or deactivated; a script has to
    // read the output for that.
    return Success;
}

} // namespace

// All actions share one set of options, and an action ignores those it does not read. The names
// must match the strings the actions pass to isSet() and value(), as nothing else ties them
// together.
void addOptions(QCommandLineParser &parser)
{
    parser.addPositionalArgument(QStringLiteral("ACTION"),
        QStringLiteral("show, set OPTIONS, test NAME, link USER DIRECTORY-NAME, sync --dry-run|--apply."));
    parser.addOption({ QStringLiteral("preset"), QStringLiteral("openldap or ad: the filters and attributes of that kind."),
        QStringLiteral("KIND") });
    parser.addOption({ QStringLiteral("uri"), QStringLiteral("A server, ldap:// or ldaps:// (repeat for failover; "
                                                             "replaces the list)."),
        QStringLiteral("URI") });
    for (const FlagOption &o : FlagOptions)
        parser.addOption({ QLatin1String(o.name), QStringLiteral("on or off."), QStringLiteral("on|off") });
    for (const TextOption &o : TextOptions)
        parser.addOption({ QLatin1String(o.name), QLatin1String(o.help), QStringLiteral("TEXT") });
    parser.addOption({ QStringLiteral("timeout"), QStringLiteral("Network time-out in milliseconds."),
        QStringLiteral("MS") });
    parser.addOption({ QStringLiteral("group"),
        QStringLiteral("GROUP=PROFILE, in order (repeat; replaces the list). GROUP is a DN or a group name."),
        QStringLiteral("GROUP=PROFILE") });
    parser.addOption({ QStringLiteral("service-password-file"),
        QStringLiteral("File whose first line is the service account's password (\"-\": standard input)."),
        QStringLiteral("FILE") });
    // Declared without a value name, which makes it a plain switch that takes no argument;
    // --dry-run and --apply are declared the same way.
    parser.addOption({ QStringLiteral("ask-service-password"),
        QStringLiteral("Ask the terminal for the service account's password.") });
    parser.addOption({ QStringLiteral("user-password-file"),
        QStringLiteral("test: file whose first line is the person's password; without it the terminal is asked."),
        QStringLiteral("FILE") });
    parser.addOption({ QStringLiteral("bind-dn"),
        QStringLiteral("link, sync: DN of an account that searches the directory for this run only (needed when "
                       "the site binds as the person and keeps no service account)."),
        QStringLiteral("DN") });
    parser.addOption({ QStringLiteral("bind-password-file"),
        QStringLiteral("link, sync: file whose first line is --bind-dn's password (\"-\": standard input); "
                       "without it the terminal is asked."),
        QStringLiteral("FILE") });
    parser.addOption({ QStringLiteral("dry-run"), QStringLiteral("sync: list what would be deactivated.") });
    parser.addOption({ QStringLiteral("apply"), QStringLiteral("sync: deactivate them (recorded in the audit trail).") });
}

int run(const QCommandLineParser &parser, TAdminStore &store)
{
    // REQUIRES: the parser has parsed its arguments, and the word that chose this command is not
    // among the positional ones, since the actions count from the action at 0.
    const QString action = parser.positionalArguments().value(0);
    if (action == QLatin1String("show"))
        return show(store.database()->store());
    if (action == QLatin1String("set"))
        return set(parser, store);
    if (action == QLatin1String("test"))
        return test(parser, store.database()->store());
    if (action == QLatin1String("link"))
        return link(parser, store);
    if (action == QLatin1String("sync"))
        return sync(parser, store);
    // A missing action ends here too, shown as an empty name between the quotes.
    print(stderr, QStringLiteral("directory: the action must be show, set, test, link or sync, not \"%1\".").arg(action));
    return UsageError;
}

} // namespace DirectoryCommand
