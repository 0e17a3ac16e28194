#ifndef OSTREL_STORE_PASSWORDPOLICYSTORE_H
#define OSTREL_STORE_PASSWORDPOLICYSTORE_H

#include "store/passwordpolicy.h"

#include <QMap>

namespace odb {
class Store;
}

// The site's password policy as the store keeps it (pwdpolicy and
// pwdprofmin, SecurityTables), shared by every workstation of the site.
namespace PasswordPolicyStore {

// Whether the store holds a policy. The setup program gives every store it
// creates the defaults; a store made before the policy existed has none
// until an administrator saves one, and no password is judged there.
bool IsSet(odb::Store &store);

// The stored policy; the defaults when the store has none (no table or no
// row), as the policy page offers them.
PasswordPolicy Read(odb::Store &store);

// Stores policy (bounded) in one write transaction. When it is stricter
// than the stored one and asks for it, every account but the superuser is
// marked to change its password at its next login (ForcedPasswordChange);
// returns how many were marked. Throws Exception, storing nothing, when the
// site words do not fit their field; engine errors propagate.
// REQUIRES: the store has the policy tables (SecurityTables::Ensure).
int Save(odb::Store &store, const PasswordPolicy &policy);

// The minimum length profileId asks for (0: none of its own).
int ProfileMinimum(odb::Store &store, int profileId);
// Every profile's own minimum by PROF_ID.
QMap<int, int> ProfileMinimums(odb::Store &store);
// Sets profileId's own minimum; 0 removes it. A value beyond the longest
// password is brought down to it.
// REQUIRES: as Save.
void SetProfileMinimum(odb::Store &store, int profileId, int minLength);

// The minimum that applies to a password of an account of profileId: the
// site's, or the profile's when the policy lets profiles be stricter and
// it is longer.
int MinimumFor(odb::Store &store, const PasswordPolicy &policy, int profileId);

} // namespace PasswordPolicyStore

#endif
