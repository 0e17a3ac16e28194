#ifndef OSTREL_STORE_FORCEDPASSWORDCHANGE_H
#define OSTREL_STORE_FORCEDPASSWORDCHANGE_H

namespace odb {
class Store;
}

// Accounts that must change their password at their next login whatever
// their profile says: accounts whose password someone else chose for them
// (an import gives every new user one). The mark lives in the store's
// pwdchange table by USER_ID, so an account renamed in the administration
// window keeps it; the account's own password change removes it.
//
// A profile cannot say this by itself: MUST_CHANGE_PWD off, or an
// interval that has not run out, never forces a change, so no date of last
// change in the users row could.
namespace ForcedPasswordChange {

// Marks userId at the clock's time, on the store's connection (inside any
// transaction open there). An account already marked stays marked.
// REQUIRES: the store has the pwdchange table (SecurityTables::Ensure); a
// store without it is an engine error, so a caller never loses a mark it
// means to set.
void Require(odb::Store &store, int userId);

// Whether userId is marked. A store without the table marks nobody.
bool IsRequired(odb::Store &store, int userId);

// Removes the mark of userId. It is not an error when there is none, or
// no table.
void Clear(odb::Store &store, int userId);

} // namespace ForcedPasswordChange

#endif
