// ostreldemo: an example host application for the security component.
//
//   ostreldemo --settings FILE
//       Runs the demo. FILE is the host's stored settings (INI): group
//       [Ostrel1] with DatabaseName, DatabaseDir, Password, AutoLogin, ...
//   ostreldemo --settings FILE --master-password M --seed-demo-user NAME
//              --user-password P
//       Logs in as the superuser without a window and adds the restricted
//       demo user NAME with password P (profile "Demonstração").
//   ostreldemo --tour OUTDIR --settings FILE --master-password M
//              --user NAME --user-password P
//       Offscreen tour: logs in through the login dialog as the superuser
//       and as NAME, saving pictures of the dialog and of the menus, and
//       of the administration window's pages as the superuser.
// Every password option has a "-file" twin that reads the secret from the
// first line of a file, so that it need not appear on a command line.
#include "component/ostrel.h"
#include "component/settingsloader.h"
#include "examples/demo/demodirectory.h"
#include "examples/demo/demoseed.h"
#include "examples/demo/demotour.h"
#include "examples/demo/demowindow.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/dialogs/scripteddialogs.h"
#include "store/accountstate.h"
#include "store/audittrail.h"
#include "store/dmOstrel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>
#include <QFile>
#include <QFileDevice>
#include <QMenuBar>
#include <QTextStream>
#include <cstdio>
#include <cstring>

namespace {

void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

// The secret given by --NAME or --NAME-file; empty and false when neither.
bool secret(const QCommandLineParser &parser, const QString &name, QString *value)
{
    if (parser.isSet(name)) {
        *value = parser.value(name);
        return true;
    }
    const QString fileOption = name + QStringLiteral("-file");
    if (!parser.isSet(fileOption))
        return false;
    QFile file(parser.value(fileOption));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        printLine(stderr, QStringLiteral("Cannot read %1").arg(file.fileName()));
        return false;
    }
    *value = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    return true;
}

// The settings hold the table password; say so when others may read them.
void warnIfReadable(const QString &settingsFile)
{
    const QFileDevice::Permissions p = QFile(settingsFile).permissions();
    if (p & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        printLine(stderr, QStringLiteral("warning: %1 holds the table password and is readable "
                                         "by other users (chmod 600 it)").arg(settingsFile));
}

// Loads the component without a login of its own and logs the superuser in
// through OnLogin. Returns false (after a message) when that fails.
bool loginAsMaster(TDemoWindow &window, const QString &settingsFile, const QString &password)
{
    TOstrel &ostrel = *window.Ostrel1;
    QSettings settings(settingsFile, QSettings::IniFormat);
    TSettingsLoader::Apply(ostrel, settings);
    ostrel.SetAutoLogin(false);
    ostrel.FinishLoading();
    ostrel.SetOnLogin([password](QString &name, QString &pwd, int &result) {
        name = QStringLiteral("master");
        pwd = password;
        result = mrOk;
    });
    const bool ok = ostrel.Login();
    ostrel.SetOnLogin(nullptr);
    return ok;
}

int seed(TDemoWindow &window, const QString &settingsFile, const QString &master,
         const QString &user, const QString &password)
{
    if (!loginAsMaster(window, settingsFile, master)) {
        printLine(stderr, QStringLiteral("The superuser login failed; nothing was added."));
        return 1;
    }
    if (!seedDemoUser(window.menuBar(), user, password)) {
        printLine(stdout, QStringLiteral("Demo user %1 already exists.").arg(user));
        return 0;
    }
    printLine(stdout, QStringLiteral("Demo user %1 added (profile Demonstração).").arg(user));
    return 0;
}

// Whether the profile of user demands periodic password changes; sets it
// to demand and returns the value it had. Not recorded in the audit trail:
// the tour puts it back at once.
bool setProfileAging(const QString &user, bool demand)
{
    AuditTrail::Quiet quiet;
    odb::Table *users = Users->tblUsers;
    odb::Table *profiles = Users->tblProfiles;
    if (!users->findKey({user}))
        return demand;
    const int id = users->fieldByName(QStringLiteral("PROFILE_ID"))->asInteger();
    if (!profiles->locate(QStringLiteral("PROF_ID"), {id}))
        return demand;
    odb::Field *must = profiles->fieldByName(QStringLiteral("MUST_CHANGE_PWD"));
    const bool was = must->asBoolean();
    if (was != demand) {
        profiles->edit();
        must->setAsBoolean(demand);
        profiles->post();
    }
    return was;
}

// Locks user by failed logins, without message boxes, as an attacker's
// guesses would.
void lockByGuesses(TOstrel &ostrel, const QString &user)
{
    auto previous = setDialogService(std::make_unique<ScriptedDialogs>());
    const TUserLoginEvent handler = ostrel.OnLogin();
    // The site's threshold, with any stricter one of this host.
    for (int i = 0; i < ostrel.EffectivePolicy().lockoutThreshold; ++i) {
        bool asked = false;
        ostrel.SetOnLogin([&](QString &name, QString &password, int &result) {
            name = user;
            password = QStringLiteral("not-the-password");
            result = asked ? mrCancel : mrOk;
            asked = true;
        });
        ostrel.Login();
    }
    ostrel.SetOnLogin(handler);
    setDialogService(std::move(previous));
}

int tour(TDemoWindow &window, const QString &settingsFile, const QString &outDir,
         const QString &master, const QString &user, const QString &password)
{
    TOstrel &ostrel = *window.Ostrel1;
    TDemoTour tour(outDir);
    // The stored settings log in on loading (AutoLogin): the superuser
    // first, typed into the login dialog.
    tour.armLogin(QStringLiteral("master"), master, QStringLiteral("01-login-master.png"));
    QSettings settings(settingsFile, QSettings::IniFormat);
    TSettingsLoader::Apply(ostrel, settings);
    ostrel.SetAutoLogin(true);
    ostrel.FinishLoading();
    if (ostrel.terminationRequested() || !tour.loginTyped()) {
        printLine(stderr, QStringLiteral("The superuser login failed."));
        return 1;
    }
    window.showUser();
    window.show();
    QApplication::processEvents();
    tour.saveMenus(&window, window.menuBar(), QStringLiteral("02-menus-master.png"));
    // The administration window's pages, a data page, the new-user dialog
    // and the audit page as the superuser sees them, then why an item is
    // refused to the user shown and that user's report.
    if (!tour.saveAdministration(&window, window.menuBar(),
                                 {QStringLiteral("05-admin-users.png"),
                                  QStringLiteral("06-admin-profiles.png"),
                                  QStringLiteral("07-admin-access.png"),
                                  QStringLiteral("08-admin-user-data.png"),
                                  QStringLiteral("09-new-user.png"),
                                  QStringLiteral("10-admin-audit.png"),
                                  QStringLiteral("13-admin-why.png"),
                                  QStringLiteral("14-rights-report.png"),
                                  QStringLiteral("17-admin-password-policy.png"),
                                  QStringLiteral("21-admin-sessions.png")})) {
        printLine(stderr, QStringLiteral("The administration window could not be opened."));
        return 1;
    }

    // "Trocar usuário": the restricted user through the same dialog. For
    // this login only, the profile demands a change every 90 days and the
    // warning covers them, so the warning before expiry shows (answered No).
    const int warningDays = ostrel.ExpiryWarningDays();
    const bool aging = setProfileAging(user, true);
    ostrel.SetExpiryWarningDays(120);
    tour.armMessage(QStringLiteral("12-expiry-warning.png"));
    tour.armLogin(user, password, QStringLiteral("03-login-%1.png").arg(user));
    window.findChild<QAction *>(QStringLiteral("actTrocarUsuario"))->trigger();
    ostrel.SetExpiryWarningDays(warningDays);
    setProfileAging(user, aging);
    if (ostrel.User()->UserName != user) {
        printLine(stderr, QStringLiteral("The login of %1 failed.").arg(user));
        return 1;
    }
    QApplication::processEvents();
    tour.saveMenus(&window, window.menuBar(), QStringLiteral("04-menus-%1.png").arg(user));

    // The users page with the demo user locked by guesses, then unlocked
    // again so the demo stays usable.
    lockByGuesses(ostrel, user);
    tour.saveUserRow(&window, window.menuBar(), user, QStringLiteral("11-admin-locked-user.png"));
    AccountState::Unlock(ostrel.connection()->store(), user);

    // The second factor: the enrolment dialog with its QR code, and the
    // code prompt of a later login.
    tour.saveSecondFactor(user, QStringLiteral("15-mfa-enrolment.png"),
                          QStringLiteral("16-mfa-code-prompt.png"));

    // Login against the site's directory: its page, a first login and the
    // users row it made.
    if (!tourDirectory(window, tour, user))
        return 1;

    // In picture order, whatever order they were taken in.
    QStringList paths = tour.saved();
    paths.sort();
    for (const QString &path : paths)
        printLine(stdout, path);
    printLine(stdout, QStringLiteral("Tour pictures in %1").arg(QDir(outDir).absolutePath()));
    return 0;
}

int run(TDemoWindow &window, const QString &settingsFile)
{
    TSettingsLoader::LoadFile(*window.Ostrel1, settingsFile);
    if (window.Ostrel1->terminationRequested())
        return 0; // the automatic login failed or was cancelled
    window.showUser();
    window.show();
    return QApplication::exec();
}

bool hasArgument(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // The tour needs no display.
    if (hasArgument(argc, argv, "--tour") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ostreldemo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Ostrel demo host"));
    parser.addHelpOption();
    const QList<QCommandLineOption> options = {
        {QStringLiteral("settings"), QStringLiteral("Stored settings (INI) of the component."), QStringLiteral("FILE")},
        {QStringLiteral("tour"), QStringLiteral("Offscreen tour saving pictures into DIR."), QStringLiteral("DIR")},
        {QStringLiteral("seed-demo-user"), QStringLiteral("Add the restricted demo user NAME."), QStringLiteral("NAME")},
        {QStringLiteral("master-password"), QStringLiteral("Superuser password."), QStringLiteral("PWD")},
        {QStringLiteral("master-password-file"), QStringLiteral("File holding the superuser password."), QStringLiteral("FILE")},
        {QStringLiteral("user"), QStringLiteral("Demo user of the tour."), QStringLiteral("NAME")},
        {QStringLiteral("user-password"), QStringLiteral("Password of the demo user."), QStringLiteral("PWD")},
        {QStringLiteral("user-password-file"), QStringLiteral("File holding the demo user's password."), QStringLiteral("FILE")},
    };
    parser.addOptions(options);
    parser.process(app);

    const QString settingsFile = parser.value(QStringLiteral("settings"));
    if (settingsFile.isEmpty()) {
        printLine(stderr, QStringLiteral("Missing --settings FILE"));
        return 2;
    }
    warnIfReadable(settingsFile);
    QString master;
    QString userPassword;
    const bool hasMaster = secret(parser, QStringLiteral("master-password"), &master);
    const bool hasUserPassword = secret(parser, QStringLiteral("user-password"), &userPassword);

    int rc = 1;
    const bool ok = guarded([&] {
        TDemoWindow window;
        if (parser.isSet(QStringLiteral("seed-demo-user"))) {
            if (!hasMaster || !hasUserPassword) {
                printLine(stderr, QStringLiteral("--seed-demo-user needs --master-password and --user-password"));
                rc = 2;
                return;
            }
            rc = seed(window, settingsFile, master, parser.value(QStringLiteral("seed-demo-user")),
                      userPassword);
        } else if (parser.isSet(QStringLiteral("tour"))) {
            if (!hasMaster || !hasUserPassword || !parser.isSet(QStringLiteral("user"))) {
                printLine(stderr, QStringLiteral("--tour needs --master-password, --user and --user-password"));
                rc = 2;
                return;
            }
            rc = tour(window, settingsFile, parser.value(QStringLiteral("tour")), master,
                      parser.value(QStringLiteral("user")), userPassword);
        } else {
            rc = run(window, settingsFile);
        }
    });
    return ok ? rc : 1;
}
