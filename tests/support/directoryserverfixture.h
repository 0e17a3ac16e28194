#ifndef OSTREL_TESTS_DIRECTORYSERVERFIXTURE_H
#define OSTREL_TESTS_DIRECTORYSERVERFIXTURE_H

#include "tests/support/testdirectoryserver.h"

#include <gtest/gtest.h>

// Base with one throwaway directory server (the tests' LDIF) for the whole
// suite, on top of the fixture Base. Every test is skipped where no server
// can run, and fails when it could but did not start. A derived SetUp()
// calls this one first and returns when the test is not to go on:
//     WithDirectoryServer<ComponentFixture>::SetUp();
//     if (IsSkipped() || HasFatalFailure()) return;
template <typename Base>
class WithDirectoryServer : public Base
{
protected:
    static void SetUpTestSuite()
    {
        if (!TestDirectoryServer::unavailableReason().isEmpty())
            return;
        server = new TestDirectoryServer;
        if (!server->start(QStringLiteral(OSTREL_TEST_LDIF)))
            startError = server->error();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        const QString reason = TestDirectoryServer::unavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        Base::SetUp();
    }

    static inline TestDirectoryServer *server = nullptr;
    static inline QString startError;
};

#endif
