/*
 * Rewrites the engine's SQL into PostgreSQL's spelling and carries text values to and from the
 * server. translate() works in three passes over a list of pieces: it cuts the statement up and
 * numbers the parameters, then rewrites IS comparisons by looking at neighbouring pieces, then
 * joins the result and adds a RETURNING clause to inserts that need one. Quoted text is set apart
 * in the first pass, so the later ones do not take its contents for keywords. The escape functions
 * are independent of translate() and must mirror each other exactly.
 */
#include "platform/db/postgressql.h"

#include <QVector>
#include <cstring>

namespace odb {

namespace {

constexpr char16_t EscapeChar = 0xF8FF;

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// One piece of the statement: a word (keyword or bare name), anything else
// copied as it stands (quoted names, literals, punctuation, blanks).
struct Piece {
    QString text;
    bool word = false;
};

} // namespace

PostgresSql PostgresSql::translate(const QString &sql)
{
    PostgresSql out;
    QVector<Piece> pieces;
    QStringList names; // by number - 1
    // A number of 0 means the statement gave none. A known name then reuses its slot and anything
    // else takes the next one: ":a, ?, :a" becomes "$1, $2, $1".
    auto parameter = [&](const QString &name, int number) {
        if (number <= 0) {
            if (!name.isEmpty()) {
                const int known = names.indexOf(name);
                if (known >= 0) {
                    number = known + 1;
                } else {
                    number = names.size() + 1;
                }
            } else {
                number = names.size() + 1;
            }
        }
        // A jump in the numbering leaves unnamed slots: "?3" as the first parameter makes names
        // three long, and a plain "?" after it becomes $4.
        while (names.size() < number)
            names.append(QString());
        if (!name.isEmpty())
            names[number - 1] = name;
        pieces.append({QLatin1Char('$') + QString::number(number), false});
    };

    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) { // literal, '' inside
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && sql.at(j + 1) == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            pieces.append({sql.mid(i, j + 1 - i), false});
            i = j + 1;
        } else if (c == QLatin1Char('"')) { // quoted name: folded
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == QLatin1Char('"')) {
                    if (j + 1 < n && sql.at(j + 1) == QLatin1Char('"')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            pieces.append({sql.mid(i, j + 1 - i).toLower(), false});
            i = j + 1;
        } else if (c == QLatin1Char('$') && i + 1 < n && sql.at(i + 1) == QLatin1Char('$')) {
            // A dollar-quoted body (a function's), copied untouched.
            const int end = sql.indexOf(QLatin1String("$$"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            pieces.append({sql.mid(i, stop - i), false});
            i = stop;
        } else if (c == QLatin1Char('?')) {
            int j = i + 1;
            while (j < n && sql.at(j).isDigit())
                ++j;
            parameter(QString(), j > i + 1 ? sql.mid(i + 1, j - i - 1).toInt() : 0);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isWordChar(sql.at(i + 1))
                   && !(i > 0 && sql.at(i - 1) == QLatin1Char(':'))) {
            // A "::" cast does not get here: in x::text the first colon has no word character
            // after it and the second has a colon before it, so both are copied unchanged.
            int j = i + 1;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            parameter(sql.mid(i, j - i), 0);
            i = j;
        } else if (isWordChar(c)) {
            int j = i + 1;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            pieces.append({sql.mid(i, j - i), true});
            i = j;
        } else {
            pieces.append({QString(c), false});
            ++i;
        }
    }

    // IS [NOT] x, where x is not NULL: the file store's null-safe comparison.
    auto nextWord = [&](int from) {
        for (int k = from; k < pieces.size(); ++k) {
            if (!pieces[k].text.trimmed().isEmpty())
                return k;
        }
        return -1;
    };
    QString firstWord;
    bool hasValues = false;
    bool hasReturning = false;
    for (int k = 0; k < pieces.size(); ++k) {
        if (!pieces[k].word)
            continue;
        const QString upper = pieces[k].text.toUpper();
        if (firstWord.isEmpty())
            firstWord = upper;
        hasValues = hasValues || upper == QLatin1String("VALUES");
        hasReturning = hasReturning || upper == QLatin1String("RETURNING");
        // COMMENT ON ... IS 'text' uses IS as plain syntax, not as a comparison, so it must stay
        // as written.
        if (upper != QLatin1String("IS") || firstWord == QLatin1String("COMMENT"))
            continue;
        const int next = nextWord(k + 1);
        if (next < 0)
            continue;
        const QString after = pieces[next].text.toUpper();
        if (after == QLatin1String("NULL"))
            continue;
        if (after == QLatin1String("NOT")) {
            const int third = nextWord(next + 1);
            if (third >= 0 && pieces[third].text.toUpper() != QLatin1String("NULL")) {
                // "a IS NOT ?" becomes a IS DISTINCT FROM $1, with one blank to spare. The NOT
                // piece is emptied rather than removed, so that the piece indexes stay right.
                pieces[k].text = QStringLiteral("IS DISTINCT FROM");
                pieces[next].text.clear();
            }
        } else {
            pieces[k].text = QStringLiteral("IS NOT DISTINCT FROM");
        }
    }

    QString text;
    for (const Piece &piece : pieces)
        text += piece.text;
    out.readOnly = firstWord == QLatin1String("SELECT");
    if (firstWord == QLatin1String("INSERT") && hasValues && !hasReturning) {
        // A trailing semicolon has to go first, or the clause would land behind it: "INSERT INTO t
        // VALUES (?);" ends as "INSERT INTO t VALUES ($1) RETURNING rowid".
        while (text.endsWith(QLatin1Char(';')) || text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        text += QStringLiteral(" RETURNING rowid");
        out.returnsRowid = true;
    }
    out.text = text.toUtf8();
    out.parameterNames = names;
    return out;
}

QString escapeServerText(const QString &text)
{
    if (!text.contains(QChar(0)) && !text.contains(QChar(EscapeChar)))
        return text;
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c.unicode() == 0) {
            out += QChar(EscapeChar);
            out += QLatin1Char('0');
        } else if (c.unicode() == EscapeChar) {
            // Doubling keeps a real U+F8FF followed by '0' apart from an escaped U+0000.
            out += QChar(EscapeChar);
            out += QChar(EscapeChar);
        } else {
            out += c;
        }
    }
    return out;
}

QString unescapeServerText(const QString &text)
{
    if (!text.contains(QChar(EscapeChar)))
        return text;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The character after an escape is consumed with it, so a doubled escape yields one. An
        // escape at the very end has no partner and is copied as it stands.
        if (c.unicode() == EscapeChar && i + 1 < text.size()) {
            ++i;
            out += text.at(i) == QLatin1Char('0') ? QChar(0) : text.at(i);
        } else {
            out += c;
        }
    }
    return out;
}

QString serverTextFromUtf8(const char *utf8, int size)
{
    const QString text = QString::fromUtf8(utf8, size);
    // The escape character is U+F8FF, 0xEF 0xA3 0xBF in UTF-8: text without
    // the byte 0xEF holds none.
    if (!std::memchr(utf8, 0xEF, size_t(size)))
        return text;
    // 0xEF also begins other characters, so a hit proves nothing; unescapeServerText() looks again
    // for the escape itself.
    return unescapeServerText(text);
}

} // namespace odb
