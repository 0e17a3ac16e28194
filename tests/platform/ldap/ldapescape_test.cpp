/*
 * Checks the escaping that keeps typed text as plain data inside LDAP filters and distinguished
 * names. The two need different rules: filters take a backslash and two hex digits, while names
 * mostly take a backslash before the character itself.
 */
#include "platform/ldap/ldapescape.h"

#include <gtest/gtest.h>

TEST(LdapEscape, FilterValueEscapesEveryCharacterThatCanChangeTheFilter)
{
    // The backslash has to be escaped in the same pass as the rest: done afterwards, "*" would
    // become "\2a" and then "\5c2a". A typed "\2a" is not taken for a finished escape either, so
    // its backslash turns into "\5c".
    const struct {
        const char *name;
        QString typed;
        QString escaped;
    } cases[] = {
        { "plain", QStringLiteral("alice"), QStringLiteral("alice") },
        { "wildcard", QStringLiteral("*"), QStringLiteral("\\2a") },
        { "prefix wildcard", QStringLiteral("al*"), QStringLiteral("al\\2a") },
        { "closing and opening", QStringLiteral("x)(uid=*"), QStringLiteral("x\\29\\28uid=\\2a") },
        { "backslash", QStringLiteral("a\\2a"), QStringLiteral("a\\5c2a") },
        { "nul", QString(QChar(0)) + QStringLiteral("a"), QStringLiteral("\\00a") },
        { "non-ASCII kept", QStringLiteral("joão"), QStringLiteral("joão") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LdapEscape::filterValue(c.typed), c.escaped);
    }
}

TEST(LdapEscape, FilterPatternTakesTheEscapedValueEverywhereAndIsNotRescanned)
{
    // One value fills both places, and each copy is escaped.
    EXPECT_EQ(LdapEscape::filter(QStringLiteral("(|(uid=%s)(mail=%s))"), QStringLiteral("a*")),
        QStringLiteral("(|(uid=a\\2a)(mail=a\\2a))"));
    // A typed "%s" is text, not a place for the value.
    EXPECT_EQ(LdapEscape::filter(QStringLiteral("(uid=%s)"), QStringLiteral("%s")), QStringLiteral("(uid=%s)"));
}

TEST(LdapEscape, DnValueEscapesSpecialsAndEdges)
{
    // Position matters for two characters: "#" is escaped only at the start, and spaces only at
    // the ends, so " a b " keeps its inner space. NUL is the one character here written in hex.
    const struct {
        const char *name;
        QString value;
        QString escaped;
    } cases[] = {
        { "plain", QStringLiteral("alice"), QStringLiteral("alice") },
        { "comma adds no RDN", QStringLiteral("a,ou=admins"), QStringLiteral("a\\,ou\\=admins") },
        { "plus adds no AVA", QStringLiteral("a+cn=b"), QStringLiteral("a\\+cn\\=b") },
        { "quote angle semicolon", QStringLiteral("\"<>;"), QStringLiteral("\\\"\\<\\>\\;") },
        { "backslash", QStringLiteral("a\\b"), QStringLiteral("a\\\\b") },
        { "leading hash", QStringLiteral("#1"), QStringLiteral("\\#1") },
        { "inner hash kept", QStringLiteral("a#1"), QStringLiteral("a#1") },
        { "edge spaces", QStringLiteral(" a b "), QStringLiteral("\\ a b\\ ") },
        { "nul", QStringLiteral("a") + QChar(0), QStringLiteral("a\\00") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LdapEscape::dnValue(c.value), c.escaped);
    }
}
