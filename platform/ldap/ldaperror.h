#ifndef OSTREL_PLATFORM_LDAP_LDAPERROR_H
#define OSTREL_PLATFORM_LDAP_LDAPERROR_H

#include "platform/exception.h"

// A directory request that could not be carried out. kind() says what a
// caller needs in order to choose its own words; message() holds the
// library's text for support (never a password).
class ELdapError : public Exception
{
public:
    enum class Kind {
        Unavailable,    // no server of the list answered within the time-out
        TlsFailed,      // the TLS handshake or the certificate check failed
        TlsRequired,    // plain LDAP without StartTLS, and the options do not allow it
        ServiceRefused, // the service account's bind was refused
        Failed,         // any other error the server or the library reported
    };

    ELdapError(Kind kind, const QString &message) : Exception(message), m_kind(kind) {}

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

#endif
