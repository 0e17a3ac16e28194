#ifndef OSTREL_STORE_SECURITYTABLES_H
#define OSTREL_STORE_SECURITYTABLES_H

#include "platform/db/tabledescriptor.h"

#include <QList>
#include <QString>

namespace odb {
class Database;
}

// The tables of the account-security features, kept in the same encrypted
// store beside the six security tables (which they never change):
//
// events.db, the audit trail, one row per event in the order recorded:
//   EVENT_TIME text(19) UTC "yyyy-MM-dd hh:mm:ss", WORKSTATION text(64),
//   OS_USER text(40), USER_NAME text(40) (the Ostrel user, or the name
//   typed at a failed login), KIND text(20), DETAIL text(200).
// accstate.db, the failed-attempt state and last login, one row per name:
//   USER_NAME text(10) key, FAILURES int32 (within the window),
//   FIRST_FAILURE and LOCKED_UNTIL and LAST_LOGIN text(19) UTC,
//   LAST_WORKSTATION text(64).
// pwdchange.db, the accounts that must change their password at their next
//   login whatever their profile says: USER_ID int32 key, SINCE text(19)
//   UTC (when the mark was set).
// pwdpolicy.db, the site's password policy, one row (POLICY_ID 1; no row
//   means the defaults): MIN_LENGTH, MIN_CLASSES, MAX_REPEAT int32,
//   DICT_CHECK, USER_CHECK, PROFILE_MIN, CHANGE_STRICTER int32 (0 or 1),
//   SITE_WORDS text(500) (one word per line), CHANGED_AT text(19) UTC.
// pwdprofmin.db, the longer minimum a profile asks for: PROF_ID int32 key,
//   MIN_LENGTH int32.
// secrets.db, random keys of the store, one row per use: NAME text(40) key,
//   SECRET text(128) (hexadecimal).
// mfakey.db, the second factor of each enrolled account: USER_ID int32 key,
//   SECRET text(64) (the shared secret in base32, scrambled as passwords
//   are), ENROLLED text(19) UTC, LAST_STEP int32 (the last time step a
//   code was accepted for, so that no step is accepted twice).
// mfacode.db, the unused recovery codes: USER_ID int32, SALT text(32),
//   HASH text(64) (hex SHA-256 of salt and code); no key.
// mfaprof.db, the profiles that require a second factor: PROF_ID int32 key.
// mfaset.db, the second factor's site settings: NAME text(20) key,
//   VALUE text(80).
// dirconfig.db, the directory login's configuration, one row (CONFIG_ID 1;
//   no row means no directory): ENABLED, START_TLS, ALLOW_PLAIN int32 (0 or
//   1), URIS text(500) (separated by spaces), CA_FILE, BASE_DN,
//   USER_FILTER, GROUP_FILTER, SERVICE_DN text(250), DISPLAY_ATTR, ID_ATTR,
//   MEMBER_ATTR text(64), SERVICE_PWD text(256) (scrambled, hexadecimal),
//   TIMEOUT_MS int32, CHANGED_AT text(19) UTC.
// dirbind.db, how a directory login binds as the person, one row
//   (CONFIG_ID 1, beside dirconfig's; no row means no template): BIND_NAME
//   text(250), the bind name with "%s" for the typed name.
// dirgroups.db, the ordered directory group -> profile list: POSITION
//   int32 key (from 1), GROUP_NAME text(250), PROF_ID int32.
// dirlinks.db, directory people linked to users rows: DIR_ID text(64) key
//   (entryUUID or objectGUID), USER_NAME text(10), DIR_NAME text(250) (the
//   login name used last), LINKED_AT text(19) UTC.
// sessions.db, the sessions of running components: SESSION_ID int32 key,
//   USER_NAME text(10), WORKSTATION text(64), OS_USER text(40), PROCESS
//   int32, STARTED, LAST_SEEN and ENDED text(19) UTC (ENDED empty while
//   open), END_REASON text(20), NOTE text(200) (an administrator's words).
// sessset.db, the site's session times: NAME text(20) key, VALUE text(80).
// pwdhash.db, the one-way form of every account password and history
//   entry: PWD_REF text(20) key (the value USER_PWD of users.DB or
//   history.db holds in its place, random), USER_ID int32, HASH text(64)
//   (bcrypt, "$2a$"), SET_AT text(19) UTC.
// admprof.db, the profiles whose people administer users: PROF_ID int32 key.
// sitepol.db, the site's security settings that every workstation obeys
//   (lockout, retention, idle lock, warnings, the hash's cost): NAME
//   text(20) key, VALUE text(80).
namespace SecurityTables {

inline QString eventsFile() { return QStringLiteral("events.db"); }
inline QString stateFile() { return QStringLiteral("accstate.db"); }
inline QString pwdChangeFile() { return QStringLiteral("pwdchange.db"); }
inline QString policyFile() { return QStringLiteral("pwdpolicy.db"); }
inline QString profileMinimumFile() { return QStringLiteral("pwdprofmin.db"); }
inline QString secretsFile() { return QStringLiteral("secrets.db"); }
inline QString factorKeyFile() { return QStringLiteral("mfakey.db"); }
inline QString recoveryCodeFile() { return QStringLiteral("mfacode.db"); }
inline QString factorProfileFile() { return QStringLiteral("mfaprof.db"); }
inline QString factorSettingFile() { return QStringLiteral("mfaset.db"); }
inline QString directoryFile() { return QStringLiteral("dirconfig.db"); }
inline QString directoryGroupsFile() { return QStringLiteral("dirgroups.db"); }
inline QString directoryBindFile() { return QStringLiteral("dirbind.db"); }
inline QString directoryLinksFile() { return QStringLiteral("dirlinks.db"); }
inline QString sessionsFile() { return QStringLiteral("sessions.db"); }
inline QString sessionSettingFile() { return QStringLiteral("sessset.db"); }
inline QString passwordHashFile() { return QStringLiteral("pwdhash.db"); }
inline QString administeringFile() { return QStringLiteral("admprof.db"); }
inline QString siteSettingFile() { return QStringLiteral("sitepol.db"); }
// The names statements use.
inline QString eventsTable() { return QStringLiteral("events"); }
inline QString stateTable() { return QStringLiteral("accstate"); }
inline QString pwdChangeTable() { return QStringLiteral("pwdchange"); }
inline QString policyTable() { return QStringLiteral("pwdpolicy"); }
inline QString profileMinimumTable() { return QStringLiteral("pwdprofmin"); }
inline QString secretsTable() { return QStringLiteral("secrets"); }
inline QString factorKeyTable() { return QStringLiteral("mfakey"); }
inline QString recoveryCodeTable() { return QStringLiteral("mfacode"); }
inline QString factorProfileTable() { return QStringLiteral("mfaprof"); }
inline QString factorSettingTable() { return QStringLiteral("mfaset"); }
inline QString directoryTable() { return QStringLiteral("dirconfig"); }
inline QString directoryGroupsTable() { return QStringLiteral("dirgroups"); }
inline QString directoryBindTable() { return QStringLiteral("dirbind"); }
inline QString directoryLinksTable() { return QStringLiteral("dirlinks"); }
inline QString sessionsTable() { return QStringLiteral("sessions"); }
inline QString sessionSettingTable() { return QStringLiteral("sessset"); }
inline QString passwordHashTable() { return QStringLiteral("pwdhash"); }
inline QString administeringTable() { return QStringLiteral("admprof"); }
inline QString siteSettingTable() { return QStringLiteral("sitepol"); }

constexpr int WorkstationSize = 64;
constexpr int OsUserSize = 40;
constexpr int EventUserSize = 40;
constexpr int KindSize = 20;
constexpr int DetailSize = 200;
constexpr int SiteWordsSize = 500;
constexpr int DirUrisSize = 500;
constexpr int DirTextSize = 250;
constexpr int DirAttributeSize = 64;
constexpr int DirSecretSize = 256;
constexpr int DirIdSize = 64;
constexpr int PasswordRefSize = 20;
constexpr int PasswordHashSize = 64;
constexpr int SiteSettingNameSize = 20;
constexpr int SiteSettingValueSize = 80;

// Their descriptors, protected by masterPassword (scrambled).
QList<odb::TableDescriptor> descriptors(const QString &masterPassword);

// Creates whichever of these tables the store of db lacks (a store made
// before these tables existed gains them; its rows are untouched). Another
// process creating one at the same moment is not an error.
// REQUIRES: db's store opens with the session's passwords.
void Ensure(odb::Database &db, const QString &masterPassword);

} // namespace SecurityTables

#endif
