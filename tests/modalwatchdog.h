#ifndef OSTREL_TESTS_MODALWATCHDOG_H
#define OSTREL_TESTS_MODALWATCHDOG_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

class QWidget;

// Fails the running test when a modal dialog stays open longer than the
// limit, and closes it: a dialog that no script answers (one the test did
// not expect) ends the test in seconds instead of hanging the run. It
// watches whenever an event loop runs, the dialog's own included. A
// progress dialog is left alone: it closes when its work ends and waits
// for no answer.
//
// testmain installs one for every test of every binary.
class ModalWatchdog : public QObject, public ::testing::EmptyTestEventListener
{
public:
    static constexpr int DefaultLimitMs = 20000;

    ModalWatchdog();

    // The limit of the watchdog testmain installed; tests of the watchdog
    // shorten it and put it back.
    static int limitMs();
    static void setLimitMs(int ms);

    void OnTestStart(const ::testing::TestInfo &) override;
    void OnTestEnd(const ::testing::TestInfo &) override;

private:
    void check();

    QTimer m_timer;
    QPointer<QWidget> m_watched;
    QElapsedTimer m_openFor;
};

#endif
