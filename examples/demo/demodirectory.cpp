/*
 * Takes the tour's directory pictures against a test server, or skips them where that server is
 * not built in or cannot run. tourDirectory clears what earlier runs left, stores a configuration,
 * and has TDemoTour picture the directory page and log in a directory person. It then pictures the
 * users row that the login led to and turns the configuration off again. The server object lives
 * until the function returns, since the login needs it running.
 */
#include "examples/demo/demodirectory.h"

#include "component/ostrel.h"
#include "examples/demo/demotour.h"
#include "examples/demo/demowindow.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/dialogs/scripteddialogs.h"
#include "store/directoryconfigstore.h"
#include "store/directorylinks.h"
#include "store/dmOstrel.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTextStream>

#include <memory>

#ifdef OSTREL_DEMO_DIRECTORY
#include "tests/support/testdirectoryserver.h"
#endif

namespace {

void note(const QString &line)
{
    QTextStream(stderr) << line << Qt::endl;
}

} // namespace

#ifndef OSTREL_DEMO_DIRECTORY

// Skipping counts as success, so a build without the server does not fail the tour.
bool tourDirectory(TDemoWindow &, TDemoTour &, const QString &)
{
    note(QStringLiteral("Directory pictures skipped: built without the tests' directory server."));
    return true;
}

#else

namespace {

const QString Person = QStringLiteral("maximiliana.longname");

DirectoryConfig configFor(const TestDirectoryServer &server, int profileId)
{
    // The preset's way: the person binds by uid=%s,ou=people,<base>, and
    // the store keeps no service password.
    DirectoryConfig c = DirectoryConfig::openLdap(TestDirectoryServer::baseDn());
    c.enabled = true;
    c.uris = QStringList{server.ldapUri()};
    c.caFile = server.caFile();
    c.baseDn = TestDirectoryServer::baseDn();
    c.groups = {{QStringLiteral("ostrel-users"), profileId}};
    return c;
}

// Each run of the tour's server is a new person to the store (a new
// entryUUID), so the rows earlier tours made are deleted first, as an
// administrator would: the pictures stay the same from run to run.
void forgetEarlierTours(odb::Store &store)
{
    // The scripted service stays in place while rows are deleted, so a question gets its answer
    // without a person. It is swapped back after the catch block, so a caught error does not leave
    // it installed.
    auto previous = setDialogService(std::make_unique<ScriptedDialogs>()); // answers Yes
    try {
        for (const DirectoryLinks::Link &link : DirectoryLinks::All(store)) {
            // findKey does more than test: it puts the users table on the row that remove() then
            // deletes. A link whose user is not found is left alone.
            if (link.directoryName != Person || !Users->tblUsers->findKey({link.userName}))
                continue;
            Users->tblUsers->remove();
            DirectoryLinks::Remove(store, link.userName);
        }
    } catch (const std::exception &error) {
        note(QStringLiteral("An earlier tour's directory user stays: %1").arg(QString::fromLocal8Bit(error.what())));
    }
    setDialogService(std::move(previous));
}

// Gives 0 for an unknown user. The lookup moves the current row of the shared users table.
int profileOf(const QString &userName)
{
    if (!Users->tblUsers->findKey({userName}))
        return 0;
    return Users->tblUsers->fieldByName(QStringLiteral("PROFILE_ID"))->asInteger();
}

} // namespace

bool tourDirectory(TDemoWindow &window, TDemoTour &tour, const QString &profileUser)
{
    const QString reason = TestDirectoryServer::unavailableReason();
    if (!reason.isEmpty()) {
        note(QStringLiteral("Directory pictures skipped: %1").arg(reason));
        return true;
    }
    TestDirectoryServer server;
    if (!server.start(QStringLiteral(OSTREL_TEST_LDIF))) {
        note(QStringLiteral("The tour's directory server did not start: %1").arg(server.error()));
        return false;
    }
    TOstrel &ostrel = *window.Ostrel1;
    odb::Store &store = ostrel.connection()->store();
    forgetEarlierTours(store);
    DirectoryConfig config = configFor(server, profileOf(profileUser));
    DirectoryConfigStore::Save(store, config);
    bool ok = tour.saveDirectoryPage(&window, window.menuBar(), QStringLiteral("18-admin-directory.png"));

    // The login has to be armed before the action opens the dialog, because the tour's timer does
    // the typing once the dialog is visible.
    tour.armLogin(Person, Person + QStringLiteral("-pw"), QStringLiteral("19-directory-login.png"));
    window.findChild<QAction *>(QStringLiteral("actTrocarUsuario"))->trigger();
    QApplication::processEvents();
    const QString userName = ostrel.User()->UserName;
    // An unchanged user means the switch did not happen, so it counts as a failure just as no user
    // does.
    if (userName.isEmpty() || userName == profileUser) {
        note(QStringLiteral("The directory login of %1 failed.").arg(Person));
        ok = false;
    } else {
        window.showUser();
        // The call stands before "&& ok" so that this picture is still taken when an earlier one
        // failed.
        ok = tour.saveUserData(&window, window.menuBar(), userName,
                              QStringLiteral("20-admin-directory-user.png")) && ok;
    }
    // Reached after a failed login too, so the configuration does not stay enabled.
    config.enabled = false;
    DirectoryConfigStore::Save(store, config);
    return ok;
}

#endif
