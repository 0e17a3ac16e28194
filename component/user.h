#ifndef OSTREL_COMPONENT_USER_H
#define OSTREL_COMPONENT_USER_H

#include <QDate>
#include <QString>

/// The logged-in user as the last successful password match left it. Only
/// an attempt whose password matched writes it, all fields together.
class TUser
{
public:
    /// The login name.
    QString UserName;
    /// The user's full name.
    QString RealName;
    /// The user's identifier in the users table.
    int UserId = 0;
    /// As typed at login (or after a password change); never scrambled.
    QString Password;
    QDate LastPwdChange;    ///< null: empty column
    QDate ExpirationDate;   ///< null: empty column
    /// Whether the account expires on ExpirationDate.
    bool UserExpire = false;
    /// Whether the account may log in.
    bool UserActive = false;
    /// The identifier of the user's profile.
    int ProfileId = 0;
    /// The name of the user's profile.
    QString ProfileName;
};

#endif
