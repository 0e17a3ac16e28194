#ifndef OSTREL_PLATFORM_LDAP_LDAPESCAPE_H
#define OSTREL_PLATFORM_LDAP_LDAPESCAPE_H

#include <QString>

// Escapes for text that a person typed and that goes into an LDAP request.
namespace LdapEscape {

// value as an assertion value of a search filter: '*', '(', ')', '\' and
// NUL become \2a, \28, \29, \5c and \00, so the value can never add a
// wildcard, close the filter or open another one.
QString filterValue(const QString &value);

// value as the value of one relative distinguished name: ',', '+', '"',
// '\', '<', '>', ';', '=' and NUL are escaped, and so are a leading '#' or
// space and a trailing space, so the value can never add another RDN.
QString dnValue(const QString &value);

// pattern with every "%s" replaced by the escaped filterValue(value).
QString filter(const QString &pattern, const QString &value);

} // namespace LdapEscape

#endif
