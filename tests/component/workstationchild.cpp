// A workstation for the tests and measurements of live sessions: a host
// window with a small menu and a TOstrel logged in as one user, run as a
// process of its own (offscreen) beside the administrator's. It tells what
// it shows, one line at a time on stdout:
//
//   READY <session id>               logged in
//   MENU <µs since the epoch> <state> the menu changed (state: actNew=E,...;
//                                    E enabled, D disabled, H hidden)
//   ENDING <message>                 the session is ending (the host's signal)
//   MESSAGE <text>                   a message box
//   LOGIN                            the login asked again (it is cancelled)
//   RETRY                            the first login met a busy store: again
//   CLOSED                           the host window closed instead
//   USAGE <user µs> <system µs>      the process's CPU time, asked on stdin
//
// and reads commands on stdin: "usage", "quit". End of input quits too.
//
//   workstationchild LOCATION TABLE_PASSWORD USER PASSWORD [close]
//
// "close" sets CloseOnSessionEnd, so that an ended session closes the host.
#include "component/ostrel.h"
#include "component/sessionwatch.h"
#include "platform/dialogs/dialogservice.h"
#include "texts/catalog.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

qint64 microsNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Message boxes are told on stdout and answered with their first button.
class TellingDialogs : public DialogService
{
public:
    QString last; // the last message's text

    MessageButton messageBox(MessageKind, const QString &text, MessageButtons buttons) override
    {
        last = text;
        say(QStringLiteral("MESSAGE ") + text);
        return buttons & MbOk ? MbOk : MbYes;
    }
    bool inputBox(const QString &, const QString &, QString &, bool) override { return false; }
    bool selectDirectory(const QString &, QString &) override { return false; }
    void showException(const std::exception &error) override
    {
        last = QString::fromLocal8Bit(error.what());
        say(QStringLiteral("MESSAGE ") + last);
    }
    void setBusy(bool) override {}
};

const char *const Items[] = {"actNew", "actOpen", "actCut", "actCopy"};

QString menuState(QMainWindow &window)
{
    QStringList parts;
    for (const char *name : Items) {
        const QAction *a = window.findChild<QAction *>(QLatin1String(name));
        const char *state = !a->isVisible() ? "H" : a->isEnabled() ? "E" : "D";
        parts << QStringLiteral("%1=%2").arg(QLatin1String(name), QLatin1String(state));
    }
    return parts.join(QLatin1Char(','));
}

void buildMenu(QMainWindow &window)
{
    QMenuBar *bar = window.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    QMenu *file = bar->addMenu(QStringLiteral("&Arquivo"));
    file->setObjectName(QStringLiteral("mnuFile"));
    QMenu *edit = bar->addMenu(QStringLiteral("&Editar"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    for (int i = 0; i < 4; ++i)
        (i < 2 ? file : edit)->addAction(QLatin1String(Items[i]))->setObjectName(QLatin1String(Items[i]));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: workstationchild LOCATION TABLE_PASSWORD USER PASSWORD [close]\n");
        return 2;
    }
    const QString user = QString::fromLocal8Bit(argv[3]);
    const QString password = QString::fromLocal8Bit(argv[4]);
    auto owned = std::make_unique<TellingDialogs>();
    TellingDialogs *dialogService = owned.get();
    setDialogService(std::move(owned));

    QMainWindow window;
    window.setObjectName(QStringLiteral("MainForm"));
    buildMenu(window);
    auto *component = new TOstrel(&window);
    component->setObjectName(QStringLiteral("Ostrel1"));
    component->SetDatabaseName(QStringLiteral("dbWorkstation"));
    component->SetDatabaseDir(QString::fromLocal8Bit(argv[1]));
    component->SetPassword(QString::fromLocal8Bit(argv[2]));
    component->SetMenu(window.menuBar());
    component->SetCloseOnSessionEnd(argc == 6 && QByteArray(argv[5]) == "close");
    bool first = true;
    bool retrying = false;
    component->SetOnLogin([&](QString &name, QString &pwd, int &result) {
        if (!first && !retrying) {
            say(QStringLiteral("LOGIN"));
            return; // cancelled: the host stays restricted
        }
        first = false;
        name = user;
        pwd = password;
        result = mrOk;
    });
    QObject::connect(component, &TOstrel::SessionEnding, [](const QString &message) {
        say(QStringLiteral("ENDING ") + message);
    });

    // The menu's state is told once per turn of the loop in which it changed.
    QString told;
    QTimer tell;
    tell.setSingleShot(true);
    tell.setInterval(0);
    QObject::connect(&tell, &QTimer::timeout, [&] {
        const QString state = menuState(window);
        if (state == told)
            return;
        told = state;
        say(QStringLiteral("MENU %1 %2").arg(microsNow()).arg(state));
    });
    for (QAction *a : window.findChildren<QAction *>())
        QObject::connect(a, &QAction::changed, &tell, qOverload<>(&QTimer::start));

    try {
        component->FinishLoading();
        // A store busy with other workstations' logins says "try again", and
        // the person does, a few times, after a short pause.
        const QString busy = Catalog::text(40302).section(QStringLiteral("%s"), 0, 0);
        bool in = component->Login();
        for (int attempt = 1; !in && attempt <= 10 && dialogService->last.startsWith(busy); ++attempt) {
            say(QStringLiteral("RETRY"));
            QThread::msleep(100 + QRandomGenerator::global()->bounded(400));
            retrying = true;
            in = component->Login();
        }
        retrying = false;
        if (!in) {
            say(QStringLiteral("MESSAGE login refused"));
            return 3;
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "workstationchild: %s\n", error.what());
        return 4;
    }
    window.show();
    say(QStringLiteral("READY %1").arg(component->sessionWatch() ? component->sessionWatch()->sessionId() : 0));
    tell.start();

    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            commands.setEnabled(false);
            window.close();
            return;
        }
        input.append(buffer, int(n));
        for (int end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
            const QByteArray command = input.left(end).trimmed();
            input.remove(0, end + 1);
            if (command == "usage") {
                rusage usage{};
                ::getrusage(RUSAGE_SELF, &usage);
                say(QStringLiteral("USAGE %1 %2")
                        .arg(qint64(usage.ru_utime.tv_sec) * 1000000 + usage.ru_utime.tv_usec)
                        .arg(qint64(usage.ru_stime.tv_sec) * 1000000 + usage.ru_stime.tv_usec));
            } else if (command == "quit") {
                window.close();
            }
        }
    });
    QObject::connect(&app, &QApplication::lastWindowClosed, [] { say(QStringLiteral("CLOSED")); });
    return app.exec();
}
