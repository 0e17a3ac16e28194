/*
 * Runs a private slapd on the loopback address, with everything it reads and writes in one
 * temporary directory. start() sets the order: certificates, configuration, an offline load of the
 * LDIF, two ports, then the server process and a wait until both ports accept connections. The
 * command-line tools go through run(), which works in that directory and leaves the reason for a
 * failure in m_error. modify(), pause() and resume() act on the server that start() left running,
 * and stop(), which the destructor also calls, ends it.
 */
#include "tests/support/testdirectoryserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char *const Slapd = "/usr/sbin/slapd";
const char *const Slapadd = "/usr/sbin/slapadd";
const int StartSeconds = 10;
const int ToolSeconds = 30;

// Tells whether something accepts TCP connections on a loopback port. No LDAP message is sent, so
// true means listening, not that a bind or search would succeed.
bool connects(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Defined here rather than in the header because the unique_ptr member needs the complete QProcess
// type, which the header only declares.
TestDirectoryServer::TestDirectoryServer() = default;

// Ends the server before the members go, so slapd no longer runs when m_dir removes its files.
TestDirectoryServer::~TestDirectoryServer() { stop(); }

QString TestDirectoryServer::unavailableReason()
{
    // The two server programs are looked up by the fixed paths start() uses, while openssl and
    // ldapmodify must be found through PATH, as run() starts them by bare name.
    if (!QFile::exists(QString::fromLatin1(Slapd)) || !QFile::exists(QString::fromLatin1(Slapadd)))
        return QStringLiteral("no OpenLDAP server here (install slapd: scripts/deps.sh)");
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return QStringLiteral("no openssl to make the test certificates");
    if (QStandardPaths::findExecutable(QStringLiteral("ldapmodify")).isEmpty())
        return QStringLiteral("no ldapmodify (install ldap-utils: scripts/deps.sh)");
    return {};
}

int TestDirectoryServer::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // The port stays 0 from the zeroed struct, which asks the kernel to pick an unused one;
    // getsockname() then reads the choice back. The socket is closed before returning so that
    // slapd can bind the port itself. The result is 0 when bind or getsockname fails.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The ports are 0 until start() has chosen them, so the URIs are of use only after that.
QString TestDirectoryServer::ldapUri() const { return QStringLiteral("ldap://127.0.0.1:%1").arg(m_ldapPort); }
QString TestDirectoryServer::ldapsUri() const { return QStringLiteral("ldaps://127.0.0.1:%1").arg(m_ldapsPort); }
QString TestDirectoryServer::ldapsUriByOtherName() const
{
    return QStringLiteral("ldaps://localhost:%1").arg(m_ldapsPort);
}
QString TestDirectoryServer::caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
QString TestDirectoryServer::otherCaFile() const { return m_dir.filePath(QStringLiteral("otherca.pem")); }

// Runs a tool to its end within a bounded time; its output goes to error().
bool TestDirectoryServer::run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    // Lets makeCertificates() name its files without a path: "ca.pem" or "server.csr" lands in the
    // temporary directory.
    process.setWorkingDirectory(m_dir.path());
    // Puts standard error into the same stream, so readAll() below also returns the tool's
    // diagnostics.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(ToolSeconds * 1000)) {
        m_error = program + QStringLiteral(" did not start");
        return false;
    }
    if (!input.isEmpty())
        process.write(input);
    // Sends end of input even when there was none to write; ldapmodify reads its LDIF from
    // standard input up to that point.
    process.closeWriteChannel();
    if (!process.waitForFinished(ToolSeconds * 1000)) {
        process.kill();
        // Waits for the killed process to be gone before QProcess is destroyed.
        process.waitForFinished();
        m_error = program + QStringLiteral(" did not finish");
        return false;
    }
    // Both checks are needed, since the exit code has no meaning for a process that crashed.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

// A CA, a server certificate it signs for the address 127.0.0.1 alone, and a
// second CA that signed nothing (for the wrong-CA cases). EC keys: quick.
bool TestDirectoryServer::makeCertificates()
{
    const QString openssl = QStringLiteral("openssl");
    // Shared by the three key-making calls. -nodes leaves the keys unencrypted, so neither openssl
    // nor slapd stops to ask for a passphrase.
    const QStringList ec { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
    // Makes a self-signed certificate and its key: name "ca" gives ca.key and ca.pem.
    auto ca = [&](const QString &name, const QString &subject) {
        return run(openssl, QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
                + QStringList { QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                    name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-subj"), subject });
    };
    QFile ext(m_dir.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    // Flushes the text to disk before openssl reads it through -extfile.
    ext.close();
    // The order matters: signing needs ca.pem and ca.key from the first call and server.csr from
    // the third. The && chain stops at the first failure, so m_error keeps that tool's message.
    return ca(QStringLiteral("ca"), QStringLiteral("/CN=Ostrel Test CA"))
        && ca(QStringLiteral("otherca"), QStringLiteral("/CN=Ostrel Other CA"))
        && run(openssl, QStringList { QStringLiteral("req") } + ec
                + QStringList { QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                    QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost") })
        && run(openssl, { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                            QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                            QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                            QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                            QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext") });
}

bool TestDirectoryServer::writeConfig()
{
    // slapd and slapadd do not create the database directory, so it must exist before either one
    // runs.
    QDir(m_dir.path()).mkdir(QStringLiteral("db"));
    // slapd applies the first access rule that matches, so the userPassword rule has to stand
    // before the general read rule, or the password hashes would be readable by everyone. The
    // manager's rootdn is not bound by these rules.
    const QString config = QStringLiteral(
        "include /etc/ldap/schema/core.schema\n"
        "include /etc/ldap/schema/cosine.schema\n"
        "include /etc/ldap/schema/inetorgperson.schema\n"
        "include /etc/ldap/schema/nis.schema\n"
        "modulepath /usr/lib/ldap\n"
        "moduleload back_mdb\n"
        "pidfile %1/slapd.pid\n"
        "TLSCACertificateFile %1/ca.pem\n"
        "TLSCertificateFile %1/server.pem\n"
        "TLSCertificateKeyFile %1/server.key\n"
        "database mdb\n"
        "maxsize 16777216\n"
        "suffix \"%2\"\n"
        "rootdn \"%3\"\n"
        "rootpw %4\n"
        "directory %1/db\n"
        "access to attrs=userPassword by self write by anonymous auth by * none\n"
        "access to * by * read\n")
                               .arg(m_dir.path(), baseDn(), adminDn(), adminPassword());
    QFile file(m_dir.filePath(QStringLiteral("slapd.conf")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(config.toUtf8());
    return true;
}

bool TestDirectoryServer::waitUntilListening()
{
    QDeadlineTimer deadline(StartSeconds * 1000);
    while (!deadline.hasExpired()) {
        if (m_slapd->state() == QProcess::NotRunning) {
            m_error = QStringLiteral("slapd ended: ") + QString::fromLocal8Bit(m_slapd->readAll());
            return false;
        }
        // Both listeners must answer, as tests may use either URI as soon as start() returns.
        if (connects(m_ldapPort) && connects(m_ldapsPort))
            return true;
        // At 50 ms a round, the 10 s limit allows at most about 200 tries.
        QThread::msleep(50);
    }
    m_error = QStringLiteral("slapd did not answer within %1 s").arg(StartSeconds);
    return false;
}

bool TestDirectoryServer::start(const QString &ldifFile)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    const QString conf = m_dir.filePath(QStringLiteral("slapd.conf"));
    // slapadd writes the database files directly, so it runs after the configuration exists and
    // before slapd opens the same database.
    if (!makeCertificates() || !writeConfig()
        || !run(QString::fromLatin1(Slapadd), { QStringLiteral("-q"), QStringLiteral("-f"), conf,
                                                  QStringLiteral("-l"), ldifFile }))
        return false;
    m_ldapPort = freePort();
    m_ldapsPort = freePort();
    m_slapd = std::make_unique<QProcess>();
    m_slapd->setProcessChannelMode(QProcess::MergedChannels);
    // -d keeps slapd in the foreground, so the process is ours to end.
    m_slapd->start(QString::fromLatin1(Slapd),
        { QStringLiteral("-d"), QStringLiteral("0"), QStringLiteral("-f"), conf, QStringLiteral("-h"),
            QStringLiteral("ldap://127.0.0.1:%1/ ldaps://127.0.0.1:%2/").arg(m_ldapPort).arg(m_ldapsPort) });
    return m_slapd->waitForStarted(StartSeconds * 1000) && waitUntilListening();
}

// Binds with a simple bind (-x) over the plain ldap port, so it needs no certificate settings. The
// server must be running.
bool TestDirectoryServer::modify(const QString &ldif)
{
    return run(QStringLiteral("ldapmodify"),
        { QStringLiteral("-x"), QStringLiteral("-H"), QStringLiteral("ldap://127.0.0.1:%1").arg(m_ldapPort),
            QStringLiteral("-D"), adminDn(), QStringLiteral("-w"), adminPassword() },
        ldif.toUtf8());
}

void TestDirectoryServer::pause()
{
    // The state check also guards the process id: QProcess gives 0 for a process that is not
    // running, and kill() with 0 would signal the test's own process group.
    if (m_slapd && m_slapd->state() == QProcess::Running) {
        ::kill(pid_t(m_slapd->processId()), SIGSTOP);
        m_paused = true;
    }
}

void TestDirectoryServer::resume()
{
    if (m_slapd && m_paused)
        ::kill(pid_t(m_slapd->processId()), SIGCONT);
    m_paused = false;
}

void TestDirectoryServer::stop()
{
    if (!m_slapd)
        return;
    // Clears m_paused too, so a later start() does not begin with a stale mark.
    resume();
    m_slapd->kill();
    m_slapd->waitForFinished(StartSeconds * 1000);
    // Makes a second stop() return at once, as when a test stops the server and the destructor
    // follows.
    m_slapd.reset();
}
