#include "platform/ldap/ldapclient.h"

#include <QElapsedTimer>

#include <ldap.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

QString text(const char *utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

timeval toTimeval(int ms)
{
    timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

bool isTlsUri(const QString &uri) { return uri.startsWith(QLatin1String("ldaps://"), Qt::CaseInsensitive); }

// The library's diagnostic for the last request of ld, with its code.
QString diagnostic(LDAP *ld, int rc)
{
    QString message = text(ldap_err2string(rc));
    char *detail = nullptr;
    if (ld && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &detail) == LDAP_OPT_SUCCESS && detail) {
        if (*detail)
            message += QStringLiteral(": ") + text(detail);
        ldap_memfree(detail);
    }
    return message;
}

// Whether a failed connection failed in TLS rather than in reaching the
// server: the library says so only in its diagnostic text.
bool looksLikeTls(const QString &message)
{
    static const char *const marks[] = { "certificate", "TLS", "SSL", "handshake" };
    for (const char *mark : marks)
        if (message.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    return false;
}

bool isUnreachable(int rc)
{
    return rc == LDAP_SERVER_DOWN || rc == LDAP_CONNECT_ERROR || rc == LDAP_TIMEOUT
        || rc == LDAP_TIMELIMIT_EXCEEDED || rc == LDAP_UNAVAILABLE || rc == LDAP_BUSY;
}

// Notes the socket of each connection a handle opens (ctx->lc_arg is the
// client's std::atomic<int>), for the handshake's watchdog.
int noteSocket(LDAP *, Sockbuf *sb, LDAPURLDesc *, sockaddr *, ldap_conncb *ctx)
{
    int fd = -1;
    if (ber_sockbuf_ctrl(sb, LBER_SB_OPT_GET_FD, &fd) == 1)
        static_cast<std::atomic<int> *>(ctx->lc_arg)->store(fd);
    return 0;
}

// The library's TLS handshake reads with no time-out of its own, so a
// server that took the connection and then froze would hold the login for
// ever. While a Watchdog lives, a connection still going after timeoutMs
// is shut down under the handshake, which then fails at once.
class Watchdog
{
public:
    Watchdog(const std::atomic<int> &fd, int timeoutMs)
        : m_thread([this, &fd, timeoutMs] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_finished; })
                  && fd.load() >= 0)
                  ::shutdown(fd.load(), SHUT_RDWR);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

void forgetSocket(LDAP *, Sockbuf *, ldap_conncb *) {}

// Writing to a connection the server has closed raises SIGPIPE, which
// would end the host. While a guard lives the signal is blocked on this
// thread; one raised meanwhile is taken off before it is unblocked.
class SigpipeGuard
{
public:
    SigpipeGuard()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigpending(&m_pendingBefore);
        pthread_sigmask(SIG_BLOCK, &pipe, &m_saved);
    }
    ~SigpipeGuard()
    {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&m_pendingBefore, SIGPIPE)) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now { 0, 0 };
            sigtimedwait(&pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
    }

private:
    sigset_t m_saved;
    sigset_t m_pendingBefore;
};

// The result of request msgid within timeoutMs: the library's synchronous
// calls wait without end for a server that took the connection and then
// stopped answering. LDAP_TIMEOUT when none came (the request is abandoned).
int awaitResult(LDAP *ld, int msgid, int timeoutMs, LDAPMessage **result)
{
    timeval timeout = toTimeval(timeoutMs);
    const int got = ldap_result(ld, msgid, LDAP_MSG_ALL, &timeout, result);
    if (got > 0)
        return LDAP_SUCCESS;
    if (got == 0) {
        ldap_abandon_ext(ld, msgid, nullptr, nullptr);
        return LDAP_TIMEOUT;
    }
    int rc = LDAP_OTHER;
    ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &rc);
    return rc;
}

// StartTLS with the time-out: the request, its answer, then the handshake.
int startTls(LDAP *ld, int timeoutMs)
{
    int msgid = 0;
    int rc = ldap_start_tls(ld, nullptr, nullptr, &msgid);
    if (rc != LDAP_SUCCESS)
        return rc;
    LDAPMessage *result = nullptr;
    rc = awaitResult(ld, msgid, timeoutMs, &result);
    if (rc != LDAP_SUCCESS)
        return rc;
    int code = LDAP_OTHER;
    rc = ldap_parse_result(ld, result, &code, nullptr, nullptr, nullptr, nullptr, 1);
    if (rc != LDAP_SUCCESS)
        return rc;
    return code == LDAP_SUCCESS ? ldap_install_tls(ld) : code;
}

// A simple bind with the time-out.
int simpleBind(LDAP *ld, const QByteArray &dn, const QByteArray &secret, int timeoutMs)
{
    berval credentials;
    credentials.bv_val = const_cast<char *>(secret.constData());
    credentials.bv_len = ber_len_t(secret.size());
    int msgid = 0;
    int rc = ldap_sasl_bind(ld, dn.constData(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, &msgid);
    if (rc != LDAP_SUCCESS)
        return rc;
    LDAPMessage *result = nullptr;
    rc = awaitResult(ld, msgid, timeoutMs, &result);
    if (rc != LDAP_SUCCESS)
        return rc;
    int code = LDAP_OTHER;
    rc = ldap_parse_result(ld, result, &code, nullptr, nullptr, nullptr, nullptr, 1);
    return rc == LDAP_SUCCESS ? code : rc;
}

} // namespace

QString LdapEntry::text(const QString &name) const
{
    const QList<QByteArray> values = attributes.value(name.toLower());
    return values.isEmpty() ? QString() : QString::fromUtf8(values.first());
}

QStringList LdapEntry::texts(const QString &name) const
{
    QStringList out;
    for (const QByteArray &value : attributes.value(name.toLower()))
        out << QString::fromUtf8(value);
    return out;
}

struct LdapClient::Private {
    Options options;
    LDAP *ld = nullptr;
    QString uri;
    // The socket of the connection being opened, and the callback that
    // notes it (the library keeps a pointer to it: it lives as the client).
    std::atomic<int> socket { -1 };
    ldap_conncb socketNote { noteSocket, forgetSocket, &socket };
    int requests = 0;

    void close()
    {
        SigpipeGuard guard;
        if (ld)
            ldap_unbind_ext_s(ld, nullptr, nullptr);
        ld = nullptr;
        uri.clear();
    }

    // A handle for uri with every option set; nothing is sent yet.
    LDAP *open(const QString &candidate)
    {
        LDAP *handle = nullptr;
        if (ldap_initialize(&handle, candidate.toUtf8().constData()) != LDAP_SUCCESS || !handle)
            throw ELdapError(ELdapError::Kind::Failed, QStringLiteral("Invalid LDAP URI: %1").arg(candidate));
        const int version = LDAP_VERSION3;
        ldap_set_option(handle, LDAP_OPT_PROTOCOL_VERSION, &version);
        ldap_set_option(handle, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
        const timeval timeout = toTimeval(options.timeoutMs);
        ldap_set_option(handle, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
        ldap_set_option(handle, LDAP_OPT_TIMEOUT, &timeout);
        ldap_set_option(handle, LDAP_OPT_CONNECT_CB, &socketNote);
        const int demand = LDAP_OPT_X_TLS_DEMAND;
        ldap_set_option(handle, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
        if (!options.caFile.isEmpty())
            ldap_set_option(handle, LDAP_OPT_X_TLS_CACERTFILE, options.caFile.toUtf8().constData());
        // The options above go into a context of this handle alone, so two
        // clients with different CA files never share one.
        const int server = 0;
        ldap_set_option(handle, LDAP_OPT_X_TLS_NEWCTX, &server);
        return handle;
    }

    // Whether something listens at uri's host and port: a plain connection
    // (ldap_connect on an ldap:// handle sends nothing) within the time-out.
    bool reachable(const QString &uri)
    {
        QString plain = uri;
        plain.replace(0, int(qstrlen("ldaps")), QStringLiteral("ldap"));
        LDAP *probe = nullptr;
        if (ldap_initialize(&probe, plain.toUtf8().constData()) != LDAP_SUCCESS || !probe)
            return false;
        const timeval timeout = toTimeval(options.timeoutMs);
        ldap_set_option(probe, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
        const bool ok = ldap_connect(probe) == LDAP_SUCCESS;
        ldap_unbind_ext_s(probe, nullptr, nullptr);
        return ok;
    }

    // Connects handle (and upgrades it); throws ELdapError on failure. The
    // library reports a refused certificate on ldaps:// as it reports a
    // server that is down; a server that took a plain connection quickly
    // was reached, so its failure was the TLS handshake's.
    void establish(LDAP *handle, const QString &candidate)
    {
        const bool tls = isTlsUri(candidate);
        if (!tls && !options.startTls && !options.allowPlain)
            throw ELdapError(ELdapError::Kind::TlsRequired,
                QStringLiteral("Plain LDAP is not allowed: %1").arg(candidate));
        QElapsedTimer timer;
        timer.start();
        const auto timedOut = [&] { return timer.elapsed() >= options.timeoutMs * 9 / 10; };
        socket = -1;
        int rc = LDAP_SUCCESS;
        bool connected = false; // the connection stands; only StartTLS may have failed
        {
            Watchdog watchdog(socket, options.timeoutMs);
            rc = ldap_connect(handle);
            connected = rc == LDAP_SUCCESS;
            if (connected && !tls && options.startTls)
                rc = startTls(handle, options.timeoutMs);
        }
        if (rc != LDAP_SUCCESS && connected) {
            const QString message = candidate + QStringLiteral(" (StartTLS): ") + diagnostic(handle, rc);
            if (rc == LDAP_TIMEOUT || timedOut())
                throw ELdapError(ELdapError::Kind::Unavailable, message);
            throw ELdapError(ELdapError::Kind::TlsFailed, message);
        }
        if (rc != LDAP_SUCCESS) {
            const QString message = candidate + QStringLiteral(": ") + diagnostic(handle, rc);
            // A handshake the watchdog cut short is a server that did not answer.
            if (tls && !timedOut() && (looksLikeTls(message) || reachable(candidate)))
                throw ELdapError(ELdapError::Kind::TlsFailed, message);
            throw ELdapError(ELdapError::Kind::Unavailable, message);
        }
    }

    // A request that failed: a lost server closes the connection (the
    // next request reconnects) and is Unavailable; anything else Failed.
    [[noreturn]] void failRequest(int rc)
    {
        if (isUnreachable(rc)) {
            const QString message = uri + QStringLiteral(": ") + diagnostic(ld, rc);
            close();
            throw ELdapError(ELdapError::Kind::Unavailable, message);
        }
        fail(rc);
    }

    [[noreturn]] void fail(int rc) const
    {
        const QString message = uri + QStringLiteral(": ") + diagnostic(ld, rc);
        throw ELdapError(isUnreachable(rc) ? ELdapError::Kind::Unavailable : ELdapError::Kind::Failed,
            message);
    }
};

LdapClient::LdapClient(const Options &options) : d(new Private)
{
    d->options = options;
}

LdapClient::~LdapClient() { d->close(); }

void LdapClient::connect()
{
    if (d->ld)
        return;
    SigpipeGuard guard;
    if (d->options.uris.isEmpty())
        throw ELdapError(ELdapError::Kind::Unavailable, QStringLiteral("No directory server is configured"));
    // Every server of the list is tried; a TLS failure on one of them is
    // what the caller hears about, since it is the one to act on.
    std::unique_ptr<ELdapError> worst;
    for (const QString &candidate : d->options.uris) {
        LDAP *handle = d->open(candidate);
        try {
            d->establish(handle, candidate);
            d->ld = handle;
            d->uri = candidate;
            return;
        } catch (const ELdapError &error) {
            ldap_unbind_ext_s(handle, nullptr, nullptr);
            if (!worst || error.kind() != ELdapError::Kind::Unavailable)
                worst = std::make_unique<ELdapError>(error);
        }
    }
    throw *worst;
}

bool LdapClient::isConnected() const { return d->ld != nullptr; }

QString LdapClient::uri() const { return d->uri; }

bool LdapClient::bind(const QString &dn, const QString &password)
{
    // An empty password makes a simple bind "unauthenticated", which many
    // servers answer with success whatever the DN.
    if (dn.trimmed().isEmpty() || password.trimmed().isEmpty())
        return false;
    connect();
    SigpipeGuard guard;
    ++d->requests;
    const int rc = simpleBind(d->ld, dn.toUtf8(), password.toUtf8(), d->options.timeoutMs);
    if (rc == LDAP_SUCCESS)
        return true;
    if (rc == LDAP_INVALID_CREDENTIALS || rc == LDAP_INAPPROPRIATE_AUTH || rc == LDAP_UNWILLING_TO_PERFORM)
        return false;
    d->failRequest(rc);
}

QList<LdapEntry> LdapClient::search(const QString &base, const QString &filter,
    const QStringList &attributes, int sizeLimit)
{
    return finishSearch(startSearch(base, filter, attributes, sizeLimit));
}

int LdapClient::startSearch(const QString &base, const QString &filter,
    const QStringList &attributes, int sizeLimit)
{
    connect();
    SigpipeGuard guard;
    std::vector<QByteArray> names;
    for (const QString &a : attributes)
        names.push_back(a.toUtf8());
    std::vector<char *> list;
    for (QByteArray &n : names)
        list.push_back(n.data());
    list.push_back(nullptr);
    timeval timeout = toTimeval(d->options.timeoutMs);
    int msgid = 0;
    ++d->requests;
    const int rc = ldap_search_ext(d->ld, base.toUtf8().constData(), LDAP_SCOPE_SUBTREE,
        filter.toUtf8().constData(), list.data(), 0, nullptr, nullptr, &timeout, sizeLimit, &msgid);
    if (rc != LDAP_SUCCESS)
        d->failRequest(rc);
    return msgid;
}

QList<LdapEntry> LdapClient::finishSearch(int id)
{
    if (!d->ld) // lost since it was sent
        throw ELdapError(ELdapError::Kind::Unavailable, QStringLiteral("The directory connection was closed"));
    SigpipeGuard guard;
    LDAPMessage *result = nullptr;
    int rc = awaitResult(d->ld, id, d->options.timeoutMs, &result);
    std::unique_ptr<LDAPMessage, int (*)(LDAPMessage *)> freed(result, ldap_msgfree);
    if (rc == LDAP_SUCCESS) {
        int code = LDAP_OTHER;
        rc = ldap_parse_result(d->ld, result, &code, nullptr, nullptr, nullptr, nullptr, 0);
        if (rc == LDAP_SUCCESS)
            rc = code;
    }
    if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) {
        if (rc == LDAP_NO_SUCH_OBJECT)
            return {};
        d->failRequest(rc);
    }
    QList<LdapEntry> entries;
    for (LDAPMessage *e = ldap_first_entry(d->ld, result); e; e = ldap_next_entry(d->ld, e)) {
        LdapEntry entry;
        char *dn = ldap_get_dn(d->ld, e);
        entry.dn = text(dn);
        ldap_memfree(dn);
        BerElement *ber = nullptr;
        for (char *a = ldap_first_attribute(d->ld, e, &ber); a; a = ldap_next_attribute(d->ld, e, ber)) {
            berval **values = ldap_get_values_len(d->ld, e, a);
            QList<QByteArray> &out = entry.attributes[text(a).toLower()];
            for (int i = 0; values && values[i]; ++i)
                out << QByteArray(values[i]->bv_val, int(values[i]->bv_len));
            ldap_value_free_len(values);
            ldap_memfree(a);
        }
        if (ber)
            ber_free(ber, 0);
        entries << entry;
    }
    return entries;
}

void LdapClient::disconnect() { d->close(); }

int LdapClient::requestsSent() const { return d->requests; }
