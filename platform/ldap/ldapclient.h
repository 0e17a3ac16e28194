#ifndef OSTREL_PLATFORM_LDAP_LDAPCLIENT_H
#define OSTREL_PLATFORM_LDAP_LDAPCLIENT_H

#include "platform/ldap/ldaperror.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

// One entry a search found: its DN and the values of the attributes asked
// for (attribute names in lower case).
struct LdapEntry {
    QString dn;
    QMap<QString, QList<QByteArray>> attributes;

    // The first value of name as UTF-8 text; empty when it has none.
    QString text(const QString &name) const;
    // Every value of name as UTF-8 text.
    QStringList texts(const QString &name) const;
};

// A small client over the system's LDAP library: one connection to the
// first server of a list that answers, optionally upgraded with StartTLS,
// simple binds and subtree searches. Every request is bounded by the
// network time-out; nothing waits longer.
//
// TLS (ldaps:// or StartTLS) always verifies the server's certificate
// against the CA file and its name against the host of the URI. Plain LDAP
// is refused unless allowPlain is set.
class LdapClient
{
public:
    struct Options {
        QStringList uris;     // tried in order: ldap://host:port or ldaps://host:port
        bool startTls = true; // upgrade ldap:// connections
        bool allowPlain = false;
        QString caFile;       // PEM; empty: the system's trusted CAs
        int timeoutMs = 5000; // connect and each request
    };

    explicit LdapClient(const Options &options);
    ~LdapClient();
    LdapClient(const LdapClient &) = delete;
    LdapClient &operator=(const LdapClient &) = delete;

    // Connects to the first server of the list that answers (and completes
    // StartTLS). Throws ELdapError (Unavailable, TlsFailed, TlsRequired)
    // when none does. Calling it while connected does nothing.
    void connect();
    bool isConnected() const;
    // The URI of the server connected to.
    QString uri() const;

    // Simple bind as dn. False when the server refuses the credentials; an
    // empty or blank password or DN is refused here, before any request,
    // since the server would take it for an unauthenticated bind and say
    // yes. Throws ELdapError for every other failure. Connects first when
    // needed.
    bool bind(const QString &dn, const QString &password);

    // Subtree search under base. At most sizeLimit entries are returned
    // (0: the server's limit); a search that finds more is not an error,
    // the entries found up to the limit are returned. Throws ELdapError.
    QList<LdapEntry> search(const QString &base, const QString &filter,
        const QStringList &attributes, int sizeLimit = 0);

    // search() in two halves, so that a request to another server or
    // connection can be under way meanwhile: startSearch() sends it and
    // returns its id; finishSearch() waits for its entries. Every started
    // search must be finished. Both throw ELdapError as search() does.
    int startSearch(const QString &base, const QString &filter,
        const QStringList &attributes, int sizeLimit = 0);
    QList<LdapEntry> finishSearch(int id);

    // Closes the connection; the next request opens a new one.
    void disconnect();

    // The binds and searches sent since the client was made (connecting
    // and StartTLS not counted): what a caller's work costs in requests.
    int requestsSent() const;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

#endif
