#ifndef OSTREL_STORE_SECONDFACTORPOLICY_H
#define OSTREL_STORE_SECONDFACTORPOLICY_H

#include <QString>

namespace odb {
class Store;
}

// Who must give a one-time code after the password, and what the codes
// look like: site settings kept in the store (mfaset, mfaprof), so every
// workstation sharing it applies the same.
struct SecondFactorSettings {
    int digits = 6;       // 6..8
    int period = 30;      // seconds per time step, 1 or more
    bool superuser = false; // the superuser must give a code too
    QString issuer = QStringLiteral("Ostrel"); // shown by authenticator apps
};

namespace SecondFactorPolicy {

// The settings; defaults for whatever is not stored (also on a store
// without the tables). A stored value out of range reads as its default.
SecondFactorSettings Read(odb::Store &store);
// Stores settings in one transaction. Throws std::invalid_argument (and
// stores nothing) for digits outside 6..8, a period under 1, or an empty
// issuer.
void Write(odb::Store &store, const SecondFactorSettings &settings);

// Whether the profile profileId requires a second factor (false without
// the table).
bool ProfileRequires(odb::Store &store, int profileId);
// Marks or unmarks profileId; setting what is already set is no error.
// REQUIRES, to mark: the store has the table (SecurityTables::Ensure).
void SetProfileRequires(odb::Store &store, int profileId, bool required);

// Whether the account must give a second factor: the superuser by the
// setting, everyone else by the profile.
bool Required(odb::Store &store, bool superuser, int profileId);

} // namespace SecondFactorPolicy

#endif
