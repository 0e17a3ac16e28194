#ifndef OSTREL_STORE_PASSWORDPOLICY_H
#define OSTREL_STORE_PASSWORDPOLICY_H

#include <QString>
#include <QStringList>

// The site's password policy: what every place where a password is chosen
// checks (the change dialog, the new-user dialog, an administrator's reset,
// the import's initial password and the setup program's superuser). A
// value type with the defaults a new store starts with; the store keeps it
// in its pwdpolicy table (PasswordPolicyStore).
//
// Lengths count characters. The longest password is what the users table's
// password field holds, so no minimum can ask for more; the shortest
// minimum is the quality library's own lower bound.
struct PasswordPolicy {
    static constexpr int ShortestMinimum = 6;
    static int longest();

    int minLength = 8;
    // Character classes: lower case, upper case, digits, others (1-4).
    int minClasses = 1;
    // Most identical characters in a row; 0 means no limit.
    int maxRepeat = 0;
    bool dictionaryCheck = true;
    // Refuses the user name and the words of the real name, also reversed
    // or in other letter case.
    bool userCheck = true;
    // Words refused besides the dictionary (the company's name, ...).
    QStringList siteWords;
    // Whether a profile may ask for a longer minimum than the site's.
    bool profileMinimum = false;
    // Whether saving a stricter policy makes every account change its
    // password at its next login.
    bool changeWhenStricter = false;

    // Brings every number within its bounds and drops empty site words,
    // so a hand-edited row never makes the check fail.
    PasswordPolicy bounded() const;
    // Whether some password this policy accepts is refused by stricter.
    bool isStricter(const PasswordPolicy &than) const;
    // The site words as one text (one word per line) and back.
    QString siteWordsText() const { return siteWords.join(QLatin1Char('\n')); }
    static QStringList parseWords(const QString &text);

    bool operator==(const PasswordPolicy &other) const;
    bool operator!=(const PasswordPolicy &other) const { return !(*this == other); }
};

#endif
