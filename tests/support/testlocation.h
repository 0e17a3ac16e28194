#ifndef OSTREL_TESTS_TESTLOCATION_H
#define OSTREL_TESTS_TESTLOCATION_H

#include <QString>
#include <QTemporaryDir>
#include <memory>

// Where a test keeps its store. The suite runs twice: on the file store, in
// a temporary directory, and with OSTREL_TEST_SERVER set, on the PostgreSQL
// server the PG* variables name (a throwaway cluster the test command
// starts). There each location is a schema of its own, owned by a role of
// its own whose password is the test's table password, so tests running
// side by side never meet; both are dropped when the location goes.
class TestLocation
{
public:
    explicit TestLocation(const QString &password);
    ~TestLocation();
    TestLocation(const TestLocation &) = delete;
    TestLocation &operator=(const TestLocation &) = delete;

    // The run is the server run.
    static bool onServer();
    // The server run was asked for and no server is there to run it on.
    static bool serverMissing();

    bool isValid() const { return !m_path.isEmpty(); }
    // The directory or the URI to give as the store's location.
    QString path() const { return m_path; }
    // A directory for the files a test writes beside its store.
    QString scratch() const { return m_dir->path(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_role;
    QString m_path;
};

#endif
