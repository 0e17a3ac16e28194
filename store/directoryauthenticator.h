#ifndef OSTREL_STORE_DIRECTORYAUTHENTICATOR_H
#define OSTREL_STORE_DIRECTORYAUTHENTICATOR_H

#include "store/authenticator.h"
#include "store/directoryconfig.h"

#include <QStringList>
#include <memory>

class ELdapError;
class LdapClient;
struct LdapEntry;

// A person of the directory as a login finds them.
struct DirectoryPerson {
    QString dn;
    QString id;          // the stable identifier, as text (hex for binary ones)
    QString loginName;   // the name typed
    QString displayName;
    QStringList groups;  // DNs of the groups the person is in
};

// The directory's check of a login, in one of two ways
// (DirectoryConfig::bindsAsPerson()):
//
// Searching first: find() searches the person with the service account, or
// anonymously without one (the typed name escaped into the filter);
// verify() binds as the person with the typed password and reads their
// groups. Two connections are kept: one bound once as the service account,
// for searches, and one for the people's binds, so that a login costs a
// search and then a bind. Groups not sent with the person's entry are
// searched on the service connection while the bind is under way.
//
// Binding as the person: find() only makes the bind name of the typed name
// (a name the template cannot take finds nobody), and verify() binds with
// it and, on that connection and with the person's own rights, reads their
// entry (under their own DN when the template is a DN, so the entry read is
// the one bound) and their groups: a bind and then the two searches
// together. With a logon-name template the group search needs the DN the
// entry search returns, a third round trip unless groups come with the
// entry (memberAttribute). No password of the site is needed.
//
// An empty or blank password never reaches the server. A search that finds
// more than one person finds nobody.
//
// A directory that cannot be reached, a failed certificate check or a
// refused service account is no exception here: find() answers false and
// problem() says what went wrong, so the login can tell it and go on.
class DirectoryAuthenticator : public Authenticator
{
public:
    enum class Problem { None, Unavailable, TlsFailed, ServiceRefused, Ambiguous, Failed };

    explicit DirectoryAuthenticator(const DirectoryConfig &config);
    ~DirectoryAuthenticator() override;

    bool find(const QString &name) override;
    bool verify(const QString &password) override;

    // The person find() found.
    const DirectoryPerson &person() const { return m_person; }
    Problem problem() const { return m_problem; }
    // The library's words for problem(), for the audit trail and support.
    QString problemDetail() const { return m_detail; }

    // The profile of the first mapping whose group is among groups; 0 when
    // none is.
    static int profileFor(const DirectoryConfig &config, const QStringList &groups);
    // Whether the group entry dn is the group mapping names (by DN or by the
    // value of its first RDN, case not counting).
    static bool matchesGroup(const QString &mapping, const QString &dn);

    // Looks up name as find() does and also tries password, for the
    // administrator's "test" (the result says what worked). Throws nothing.
    // Binding as the person, a refused password and an unknown name are
    // one answer (found and bound false, no problem).
    struct TestResult {
        bool bindsAsPerson = false;
        Problem problem = Problem::None;
        QString detail;
        bool found = false;
        bool bound = false;
        DirectoryPerson person;
        int profileId = 0;
    };
    static TestResult test(const DirectoryConfig &config, const QString &name, const QString &password);

    // The people under the base with the identifiers in ids (for sync):
    // the found ones with their groups, searched with the service account
    // or anonymously, whatever bindsAsPerson() says. Throws ELdapError.
    QList<DirectoryPerson> lookUp(const QStringList &ids);

    // The binds and searches sent to the directory so far.
    int requestsSent() const;

private:
    bool findOnce(const QString &name);
    bool findByBindName(const QString &name);
    bool verifyAsPerson(const QString &password);
    bool bindPerson(const QString &dn, const QString &password);
    void connectAsService();
    int startGroupSearch(LdapClient &client, const QString &dn);
    QStringList finishGroupSearch(LdapClient &client, int id);
    QStringList personAttributes() const;
    void fail(const ELdapError &error);
    DirectoryPerson personOf(const LdapEntry &entry, const QString &name);

    DirectoryConfig m_config;
    std::unique_ptr<LdapClient> m_client; // bound as the service account
    std::unique_ptr<LdapClient> m_binder; // the people's binds
    DirectoryPerson m_person;
    QString m_bindName; // binding as the person: the name find() made
    bool m_found = false;
    bool m_groupsPending = false; // to be searched with the bind
    Problem m_problem = Problem::None;
    QString m_detail;
};

#endif
