/*
 * Normalises and compares password policies. bounded() clamps the numbers and parses the site
 * words again, and isStricter() works on two bounded copies, so values beyond the limits make no
 * difference there. operator== compares the fields as they stand.
 */
#include "store/passwordpolicy.h"

#include "store/tabledefs.h"

#include <QRegularExpression>
#include <QSet>

int PasswordPolicy::longest()
{
    return TableDefs::UserPasswordSize;
}

PasswordPolicy PasswordPolicy::bounded() const
{
    PasswordPolicy b = *this;
    b.minLength = qBound(ShortestMinimum, minLength, longest());
    b.minClasses = qBound(1, minClasses, 4);
    b.maxRepeat = qBound(0, maxRepeat, longest());
    // Joining and parsing again splits entries that contain blanks and drops repeats: "Acme Ltd",
    // "acme" becomes "Acme", "Ltd".
    b.siteWords = parseWords(siteWordsText());
    return b;
}

bool PasswordPolicy::isStricter(const PasswordPolicy &than) const
{
    const PasswordPolicy a = bounded();
    const PasswordPolicy b = than.bounded();
    // Zero means no limit, so it can't be compared as a number: 3 is tighter than 0, but 0 is not
    // tighter than 3.
    const auto tighterRepeat = [](int mine, int theirs) {
        return mine != 0 && (theirs == 0 || mine < theirs);
    };
    const QSet<QString> words(a.siteWords.cbegin(), a.siteWords.cend());
    const QSet<QString> old(b.siteWords.cbegin(), b.siteWords.cend());
    // One tighter rule is enough, even if others loosen: minLength 10 against 8 gives true
    // although minClasses falls from 3 to 1.
    return a.minLength > b.minLength || a.minClasses > b.minClasses
        || tighterRepeat(a.maxRepeat, b.maxRepeat) || (a.dictionaryCheck && !b.dictionaryCheck)
        || (a.userCheck && !b.userCheck) || !(words - old).isEmpty();
}

QStringList PasswordPolicy::parseWords(const QString &text)
{
    // Blanks separate the words as the quality library reads them; a word
    // is kept once.
    QStringList words;
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[\\s,;]+")),
                                         Qt::SkipEmptyParts);
    for (const QString &word : parts) {
        // The first spelling and its position are kept.
        if (!words.contains(word, Qt::CaseInsensitive))
            words.append(word);
    }
    return words;
}

bool PasswordPolicy::operator==(const PasswordPolicy &o) const
{
    return minLength == o.minLength && minClasses == o.minClasses && maxRepeat == o.maxRepeat
        && dictionaryCheck == o.dictionaryCheck && userCheck == o.userCheck
        && siteWords == o.siteWords && profileMinimum == o.profileMinimum
        && changeWhenStricter == o.changeWhenStricter;
}
