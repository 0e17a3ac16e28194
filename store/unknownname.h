#ifndef OSTREL_STORE_UNKNOWNNAME_H
#define OSTREL_STORE_UNKNOWNNAME_H

#include <QString>

namespace odb {
class Store;
}

// What the audit trail and the failed-attempt state keep of a login name
// that is not an account: a keyed digest, never the text itself (it may be
// a password typed one box too early). The key is a secret of the store,
// so the digest cannot be reversed by trying names, and one unknown name
// always gives the same digest, so repeated attempts still correlate.
namespace UnknownName {

// "?" followed by 16 hexadecimal digits of HMAC-SHA-256(store key, typed).
QString digest(odb::Store &store, const QString &typed);

// Whether a stored name is such a digest.
bool isDigest(const QString &stored);

// A stored name as people read it: a digest becomes "nome desconhecido"
// (in the catalog's words) with its first 8 digits; other names stay.
QString display(const QString &stored);

} // namespace UnknownName

#endif
