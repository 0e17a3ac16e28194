#include "store/securityclock.h"

#include <QThread>
#include <QTimeZone>

namespace SecurityClock {

namespace {

    std::function<QDateTime()> &source()
    {
        static std::function<QDateTime()> fn;
        return fn;
    }

    std::function<void(int)> &sleeper()
    {
        static std::function<void(int)> fn;
        return fn;
    }

    const QString TextFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

} // namespace

QDateTime now()
{
    if (source())
        return source()().toUTC();
    return QDateTime::currentDateTimeUtc();
}

QDate today() { return now().toLocalTime().date(); }

void setSource(std::function<QDateTime()> fn) { source() = std::move(fn); }

void sleep(int ms)
{
    if (ms <= 0)
        return;
    if (sleeper()) {
        sleeper()(ms);
        return;
    }
    QThread::msleep(static_cast<unsigned long>(ms));
}

void setSleeper(std::function<void(int)> fn) { sleeper() = std::move(fn); }

QString toText(const QDateTime &time) { return time.toUTC().toString(TextFormat); }

// The stored form is fixed ("yyyy-MM-dd hh:mm:ss", UTC), so it is read
// field by field: Qt's general format parser costs tens of microseconds a
// call, and a failed login reads these times where an unknown name reads
// none; a slow read would let the time tell a locked name from an unknown
// one.
QDateTime fromText(const QString &text)
{
    if (text.size() != 19)
        return {};
    const auto number = [&text](int from, int digits, bool *ok) {
        int value = 0;
        for (int i = from; i < from + digits; ++i) {
            const QChar c = text.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                *ok = false;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    bool ok = text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && text.at(10) == QLatin1Char(' ') && text.at(13) == QLatin1Char(':')
        && text.at(16) == QLatin1Char(':');
    const QDate date(number(0, 4, &ok), number(5, 2, &ok), number(8, 2, &ok));
    const QTime time(number(11, 2, &ok), number(14, 2, &ok), number(17, 2, &ok));
    if (!ok || !date.isValid() || !time.isValid())
        return {};
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return QDateTime(date, time, QTimeZone::UTC);
#else
    return QDateTime(date, time, Qt::UTC);
#endif
}

} // namespace SecurityClock
