// A server that stops in the middle of a session: the next operation ends
// in a clear error (no crash, no hang); once the server is back, the next
// login works. Stops the test command's throwaway cluster, so it runs alone.
#include "platform/db/errors.h"
#include "tests/component/componentfixture.h"

#include <QProcess>

namespace {

// Starts or stops the cluster that listens on PGPORT.
bool cluster(const QString &action)
{
    QProcess list;
    list.start(QStringLiteral("pg_lsclusters"), {QStringLiteral("-h")});
    if (!list.waitForFinished(30000))
        return false;
    const QString port = qEnvironmentVariable("PGPORT");
    for (const QString &line : QString::fromLocal8Bit(list.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() >= 3 && f[2] == port) {
            QStringList args{f[0], f[1], action};
            if (action == QLatin1String("stop"))
                args << QStringLiteral("-m") << QStringLiteral("fast");
            return QProcess::execute(QStringLiteral("pg_ctlcluster"), args) == 0;
        }
    }
    return false;
}

class ConnectionLossTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        if (!TestLocation::onServer())
            GTEST_SKIP() << "a server store's connection";
        ComponentFixture::SetUp();
    }
    void TearDown() override
    {
        if (!TestLocation::onServer())
            return;
        cluster(QStringLiteral("start")); // never leave the run without its server
        ComponentFixture::TearDown();
    }
};

TEST_F(ConnectionLossTest, AStoppedServerIsAClearErrorAndTheNextLoginAfterItsRestartWorks)
{
    makeComponent();
    ASSERT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));

    ASSERT_TRUE(cluster(QStringLiteral("stop")));
    try {
        users()->refresh();
        ADD_FAILURE() << "reading a stopped server succeeded";
    } catch (const odb::EDBEngineError &error) {
        EXPECT_TRUE(error.errorCode() == odb::ConnectionLost || error.errorCode() == odb::StoreFailure)
            << qPrintable(error.message());
        EXPECT_TRUE(error.message().contains(QLatin1String("connection"))) << qPrintable(error.message());
    }

    ASSERT_TRUE(cluster(QStringLiteral("start")));
    scripted->clear();
    EXPECT_TRUE(loginAs(QStringLiteral("master"), store->masterPassword()));
    EXPECT_NO_THROW(users()->refresh());
}

} // namespace
