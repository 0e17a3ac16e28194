// Preloaded into the minimal example by package_test.sh: it drives the
// example's real login dialog as a person would, then checks the main
// window and ends the program. The example itself knows nothing of it.
//
//   OSTREL_DRIVER_USER           the name to type
//   OSTREL_DRIVER_PASSWORD_FILE  file whose first line is the password
//
// Exit status: 0 when the main window showed with its menu after the login;
// 2 on a message box (a failed login, an error), 3 on a time-out.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

QWidget *visibleTopLevel(const char *objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QLatin1String(objectName))
            return widget;
    }
    return nullptr;
}

template <typename T>
T *visibleTopLevelOf()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            if (auto *found = qobject_cast<T *>(widget))
                return found;
    }
    return nullptr;
}

QString password()
{
    QFile file(QString::fromLocal8Bit(qgetenv("OSTREL_DRIVER_PASSWORD_FILE")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed();
}

[[noreturn]] void finish(int status, const QString &message)
{
    std::fprintf(status == 0 ? stdout : stderr, "login driver: %s\n", qPrintable(message));
    std::fflush(nullptr);
    std::_Exit(status);
}

void step()
{
    static int ticks = 0;
    static bool typed = false;
    if (++ticks > 1200) // 60 s at 50 ms
        finish(3, QStringLiteral("no login dialog or main window in time"));
    if (auto *box = visibleTopLevelOf<QMessageBox>())
        finish(2, QStringLiteral("message box: ") + box->text());
    if (QWidget *login = visibleTopLevel("Login")) {
        if (typed)
            return;
        auto *name = login->findChild<QLineEdit *>(QStringLiteral("Usuario"));
        auto *secret = login->findChild<QLineEdit *>(QStringLiteral("Senha"));
        auto *ok = login->findChild<QPushButton *>(QStringLiteral("OKBtn"));
        if (!name || !secret || !ok)
            finish(2, QStringLiteral("the login dialog lacks its fields"));
        name->setText(QString::fromLocal8Bit(qgetenv("OSTREL_DRIVER_USER")));
        secret->setText(password());
        typed = true;
        ok->click();
        return;
    }
    auto *window = visibleTopLevelOf<QMainWindow>();
    if (!typed || !window)
        return;
    auto *bar = window->menuBar();
    if (!bar || !bar->findChild<QAction *>(QStringLiteral("actPedidos")))
        finish(2, QStringLiteral("the main window has no menu item actPedidos"));
    finish(0, QStringLiteral("logged in; the main window shows its menu"));
}

void startDriver()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, step);
    timer->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
