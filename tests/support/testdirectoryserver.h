#ifndef OSTREL_TESTS_TESTDIRECTORYSERVER_H
#define OSTREL_TESTS_TESTDIRECTORYSERVER_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QProcess;

// A throwaway OpenLDAP server for the directory tests: a temporary
// configuration and database, loopback ports for ldap:// (StartTLS) and
// ldaps://, a test CA and a server certificate for "localhost" made at
// start, and the entries of an LDIF file loaded before it starts. Killed
// and removed when the object goes.
//
// The base is dc=ostrel,dc=test; the manager cn=admin,dc=ostrel,dc=test
// with password adminPassword() may change everything.
class TestDirectoryServer
{
public:
    TestDirectoryServer();
    ~TestDirectoryServer();
    TestDirectoryServer(const TestDirectoryServer &) = delete;
    TestDirectoryServer &operator=(const TestDirectoryServer &) = delete;

    // Why no server can run here (slapd or openssl missing); empty when one can.
    static QString unavailableReason();

    // Makes the certificates, loads ldifFile and starts slapd; false, with
    // error() saying why, when it does not answer within a few seconds.
    bool start(const QString &ldifFile);
    QString error() const { return m_error; }

    static QString baseDn() { return QStringLiteral("dc=ostrel,dc=test"); }
    static QString adminDn() { return QStringLiteral("cn=admin,dc=ostrel,dc=test"); }
    static QString adminPassword() { return QStringLiteral("admin-secret"); }

    // ldap://127.0.0.1:PORT (for StartTLS) and ldaps://127.0.0.1:PORT.
    QString ldapUri() const;
    QString ldapsUri() const;
    // The ldaps port by the name localhost, which the certificate does not
    // hold (the client library checks localhost as the machine's name).
    QString ldapsUriByOtherName() const;
    // The test CA's certificate, and one of another CA that signed nothing here.
    QString caFile() const;
    QString otherCaFile() const;
    // A loopback port nothing listens on.
    static int freePort();

    // Runs ldapmodify as the manager with ldif; false (with error()) when it fails.
    bool modify(const QString &ldif);
    // Freezes the server (it keeps its ports and answers nothing) / lets it go on.
    void pause();
    void resume();
    // Ends the server; its ports refuse connections afterwards.
    void stop();

private:
    bool run(const QString &program, const QStringList &arguments, const QByteArray &input = {});
    bool makeCertificates();
    bool writeConfig();
    bool waitUntilListening();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_slapd;
    int m_ldapPort = 0;
    int m_ldapsPort = 0;
    bool m_paused = false;
    QString m_error;
};

#endif
