#ifndef OSTREL_COMPONENT_USER_H
#define OSTREL_COMPONENT_USER_H

#include <QDate>
#include <QString>

// The logged-in user as the last successful password match left it. Only
// an attempt whose password matched writes it, all fields together.
class TUser
{
public:
    QString UserName;
    QString RealName;
    int UserId = 0;
    // As typed at login (or after a password change); never scrambled.
    QString Password;
    QDate LastPwdChange;    // null: empty column
    QDate ExpirationDate;   // null: empty column
    bool UserExpire = false;
    bool UserActive = false;
    int ProfileId = 0;
    QString ProfileName;
};

#endif
