#ifndef OSTREL_STORE_UNKNOWNNAME_H
#define OSTREL_STORE_UNKNOWNNAME_H

#include <QString>

namespace odb {
class Store;
}

// What the audit trail and the failed-attempt state keep of a login name
// that is not an account: nothing of the typed text at all (it may be a
// password typed one box too early, and any form of it that a word list
// can be tried against gives it away). The failure is counted under a key
// of the workstation it came from, so repeated attempts from one
// workstation still add up, and the event says "unknown name"; the
// workstation is in every event already.
namespace UnknownName {

// "?" followed by 16 hexadecimal digits of SHA-256 of the workstation's
// name: the same for every unknown name typed on this workstation. It
// costs the same whatever was typed.
QString key();

// Whether a stored name stands for an unknown name: such a key, or the
// keyed digest of the typed text that earlier releases kept.
bool isDigest(const QString &stored);

// A stored name as people read it: an unknown name becomes "nome
// desconhecido" (in the catalog's words) with the first 8 digits of its
// key; other names stay.
QString display(const QString &stored);

// Removes the key earlier releases kept the typed names' digests with, so
// that the digests still in old events and rows can no longer be tried
// against a word list. Does nothing (and writes nothing) when it is gone
// already. The component calls it when it opens the store.
void ForgetOldKey(odb::Store &store);

} // namespace UnknownName

#endif
