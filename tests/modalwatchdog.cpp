/*
 * Polls for an unanswered modal dialog while a test runs, then fails the test and closes the
 * dialog. The test start and end events switch the timer; each tick runs check(), which keeps the
 * dialog and its age in m_watched and m_openFor. The limit is one static value shared by all
 * instances.
 */
#include "tests/modalwatchdog.h"

#include <QApplication>
#include <QDialog>
#include <QProgressDialog>

namespace {

int s_limitMs = ModalWatchdog::DefaultLimitMs;

// "QMessageBox \"name\" (title)": enough to find the dialog in the code.
QString describe(const QWidget *widget)
{
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
             widget->windowTitle());
}

} // namespace

ModalWatchdog::ModalWatchdog()
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
}

int ModalWatchdog::limitMs() { return s_limitMs; }
void ModalWatchdog::setLimitMs(int ms) { s_limitMs = ms; }

void ModalWatchdog::OnTestStart(const ::testing::TestInfo &)
{
    m_watched = nullptr;
    m_timer.start();
}

void ModalWatchdog::OnTestEnd(const ::testing::TestInfo &)
{
    m_timer.stop();
    m_watched = nullptr;
}

void ModalWatchdog::check()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || qobject_cast<QProgressDialog *>(modal)) {
        m_watched = nullptr;
        return;
    }
    // A newly seen dialog starts the clock, so its age counts from the first tick that finds it.
    if (modal != m_watched) {
        m_watched = modal;
        m_openFor.start();
        return;
    }
    if (m_openFor.elapsed() < s_limitMs)
        return;
    ADD_FAILURE() << "a modal dialog stayed open for " << m_openFor.elapsed()
                  << " ms with nobody answering it and was closed: "
                  << describe(modal).toStdString();
    // Forgotten before closing, so a dialog that refuses to close gets a full new limit instead of
    // a failure at every tick.
    m_watched = nullptr;
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}
