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

QDateTime fromText(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, TextFormat);
    if (!time.isValid())
        return {};
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    time.setTimeZone(QTimeZone::UTC);
#else
    time.setTimeSpec(Qt::UTC);
#endif
    return time;
}

} // namespace SecurityClock
