#ifndef OSTREL_TESTS_SUPPORT_FIXEDCLOCK_H
#define OSTREL_TESTS_SUPPORT_FIXEDCLOCK_H

#include "store/securityclock.h"

#include <QDateTime>

// Holds the security clock at a fixed time while it lives, then gives the
// system clock back. The default time lies years away from any real date,
// so code that decides a date from the wall clock instead of the security
// clock shows at once.
class FixedClock
{
public:
    explicit FixedClock(const QDateTime &time = defaultTime()) : m_time(time)
    {
        SecurityClock::setSource([this] { return m_time; });
    }
    ~FixedClock() { SecurityClock::setSource({}); }
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;

    void advanceMs(qint64 ms) { m_time = m_time.addMSecs(ms); }
    // The date the clock's users take as today.
    QDate today() const { return SecurityClock::today(); }

    static QDateTime defaultTime()
    {
        return QDateTime(QDate(2037, 5, 17), QTime(12, 0), Qt::UTC);
    }

private:
    QDateTime m_time;
};

#endif
