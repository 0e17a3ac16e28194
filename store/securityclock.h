#ifndef OSTREL_STORE_SECURITYCLOCK_H
#define OSTREL_STORE_SECURITYCLOCK_H

#include <QDateTime>
#include <functional>

// The clock of the account-security features (lockout windows, audit
// times, expiry warnings, the idle lock) and the way they wait. Both are
// replaceable so that tests can move time on and skip real sleeping.
namespace SecurityClock {

// The current time in UTC.
QDateTime now();
// Today's date in local time, as the login's date rules count days.
QDate today();
// Replaces the clock; an empty function restores the system clock.
void setSource(std::function<QDateTime()> source);

// Blocks for ms milliseconds (the progressive delay of failed logins).
void sleep(int ms);
// Replaces the sleeping; an empty function restores a real sleep.
void setSleeper(std::function<void(int ms)> sleeper);

// Text form of a time as the store keeps it: UTC, "yyyy-MM-dd hh:mm:ss",
// so that text order is time order.
QString toText(const QDateTime &time);
// The time of a stored text; invalid for empty or malformed text.
QDateTime fromText(const QString &text);

} // namespace SecurityClock

#endif
