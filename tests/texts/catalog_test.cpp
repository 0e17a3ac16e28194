/*
 * Checks the message catalogs against fixed identifier ranges, exact wordings and the literals
 * found in the source folders. The selected language is one static shared by the whole process:
 * text() and format() answer for whatever setLanguage() chose last, while contains() and ids()
 * take the language as an argument and ignore the selection. Tests that switch rely on the fixture
 * to put pt_BR back, and tests that compare Portuguese wording rely on finding it selected.
 */
#include "texts/catalog.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Identifiers that carry no text by design.
const QSet<int> kGaps = {40007, 40009, 40013, 40014, 40015, 40016};
// The last identifier; the 118 original texts run to 40123, later ones
// come after it.
constexpr int kLastId = 40223;

// Restores the default catalog after a test that switches language.
class CatalogTest : public ::testing::Test
{
protected:
    // GoogleTest also runs this after a fatal ASSERT has left the test body early, so a failure
    // halfway through a switch does not leak English into the next test.
    void TearDown() override { Catalog::setLanguage(QStringLiteral("pt_BR")); }
};

TEST_F(CatalogTest, DefaultIsBrazilianPortugueseAndEnglishIsOffered)
{
    EXPECT_EQ(Catalog::language(), QStringLiteral("pt_BR"));
    // The order counts: the first entry of the catalog's table list is also the default language.
    EXPECT_EQ(Catalog::languages(),
              QStringList({QStringLiteral("pt_BR"), QStringLiteral("en")}));
}

TEST_F(CatalogTest, EveryIdentifierHasTextInEveryCatalog)
{
    for (const QString &language : Catalog::languages()) {
        ASSERT_TRUE(Catalog::setLanguage(language));
        for (int id = 40000; id <= kLastId; ++id) {
            // A gap must stay absent, and it must not reach text() below, which asserts on a
            // missing identifier in a debug build.
            if (kGaps.contains(id)) {
                EXPECT_FALSE(Catalog::contains(language, id)) << id;
                continue;
            }
            EXPECT_TRUE(Catalog::contains(language, id)) << qPrintable(language) << " " << id;
            // Checked apart from contains(), because in a release build text() returns a non-empty
            // "<missing ...>" for an absent identifier and would pass here.
            EXPECT_FALSE(Catalog::text(id).isEmpty()) << qPrintable(language) << " " << id;
        }
        // Later features number their texts in ranges of their own above.
        const QList<int> ids = Catalog::ids(language);
        // ids() lists the raw table rows, whereas contains() looks in a hash that merges equal
        // keys. Counting rows therefore exposes a duplicate identifier, and also a stray one below
        // 40000.
        const auto upToLast = std::count_if(ids.cbegin(), ids.cend(),
                                            [](int id) { return id <= kLastId; });
        // With the last identifier 40223 and six gaps this is 224 - 6 = 218 rows.
        EXPECT_EQ(upToLast, kLastId - 40000 + 1 - kGaps.size());
        // The login's texts form a block of their own.
        for (int id = 40300; id <= 40304; ++id)
            EXPECT_TRUE(Catalog::contains(language, id)) << qPrintable(language) << " " << id;
    }
}

// The account-security texts come after the last original number, in every
// catalog, with nothing between them missing.
TEST_F(CatalogTest, AccountSecurityTextsFollowTheOriginalOnes)
{
    for (const QString &language : Catalog::languages()) {
        ASSERT_TRUE(Catalog::setLanguage(language));
        for (int id = 40160; id <= 40198; ++id)
            EXPECT_TRUE(Catalog::contains(language, id)) << qPrintable(language) << " " << id;
    }
    // The loop leaves its last language, English, selected, and the sentence below is Portuguese.
    Catalog::setLanguage(QStringLiteral("pt_BR"));
    EXPECT_EQ(Catalog::format(40160, QStringLiteral("3")),
              QStringLiteral("Sua senha expira em 3 dias. Deseja alterá-la agora?"));
}

// The second factor's texts: one block from 40450, in every catalog.
TEST_F(CatalogTest, SecondFactorTextsAreOneBlock)
{
    for (const QString &language : Catalog::languages()) {
        for (int id = 40450; id <= 40478; ++id)
            EXPECT_TRUE(Catalog::contains(language, id)) << qPrintable(language) << " " << id;
        // Pins the end of the block: a text added as 40479 fails here until both bounds are moved.
        EXPECT_FALSE(Catalog::contains(language, 40479)) << qPrintable(language);
    }
}

// The live sessions' texts: one block from 40700, in every catalog.
TEST_F(CatalogTest, SessionTextsAreOneBlock)
{
    for (const QString &language : Catalog::languages()) {
        for (int id = 40700; id <= 40706; ++id)
            EXPECT_TRUE(Catalog::contains(language, id)) << qPrintable(language) << " " << id;
        EXPECT_FALSE(Catalog::contains(language, 40707)) << qPrintable(language);
    }
}

TEST_F(CatalogTest, TranslationsKeepThePlaceholders)
{
    // A translated text holds "%s" exactly where the default does.
    for (int id : Catalog::ids(QStringLiteral("pt_BR"))) {
        Catalog::setLanguage(QStringLiteral("pt_BR"));
        const int expected = Catalog::text(id).count(QStringLiteral("%s"));
        // format() replaces just the first "%s", so a second one would reach the user unfilled.
        EXPECT_LE(expected, 1) << id;
        // text() reads the selected catalog, so the Portuguese count has to be taken before this
        // switch.
        Catalog::setLanguage(QStringLiteral("en"));
        EXPECT_EQ(Catalog::text(id).count(QStringLiteral("%s")), expected) << id;
    }
}

TEST_F(CatalogTest, ExactTexts)
{
    struct Case {
        int id;
        const char *utf8;
    };
    const Case cases[] = {
        {40001, "Não foi possível abrir tabelas em %s"},
        {40010, "Deseja realmente eliminar o usuário %s ?"},
        {40011, "Usuario Eliminado"},
        {40024, "Perfil"},
        {40027, "Administração dos Usuários do Sistema"},
        {40035, "Última mudança de senha"},
        {40038, "Senha (Codificada)"},
        {40097, "Digite seu nome de &usuário:"},
        {40108, "Usuário %s não está mais autorizado a usar esta aplicação, contate o administrador."},
        {40110, "Para continuar usando esse sistema, você deve efetuar a troca de senha. Deseja tentar novamente?"},
        {40118, "Item não autorizado"},
        {40121, "Sim"},
        {40122, "Não"},
        {40123, "a cada 00 dias"},
        {40124, "Perfil já cadastrado"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Catalog::text(c.id), QString::fromUtf8(c.utf8)) << c.id;
}

TEST_F(CatalogTest, EqualWordsStaySeparateEntries)
{
    // Two identifiers may share a wording and still be looked up separately, so one can be
    // reworded without touching the other.
    EXPECT_EQ(Catalog::text(40002), Catalog::text(40003));
    EXPECT_EQ(Catalog::text(40021), QStringLiteral("Ok"));
    EXPECT_EQ(Catalog::text(40099), QStringLiteral("Ok"));
    EXPECT_EQ(Catalog::text(40115), QStringLiteral("Ok"));
}

TEST_F(CatalogTest, FormatInsertsTheArgumentAsPlainText)
{
    struct Case {
        QString arg;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("ana"), QString::fromUtf8("Deseja realmente eliminar o usuário ana ?")},
        {QStringLiteral("%d%s%n"), QString::fromUtf8("Deseja realmente eliminar o usuário %d%s%n ?")},
        {QStringLiteral("%1 %%"), QString::fromUtf8("Deseja realmente eliminar o usuário %1 %% ?")},
        {QString(), QString::fromUtf8("Deseja realmente eliminar o usuário  ?")},
    };
    // format() replaces once and does not scan the result again, so the "%s" inside "%d%s%n"
    // survives. A null argument removes the placeholder but keeps the spaces on both sides, hence
    // the double space before the question mark.
    for (const Case &c : cases)
        EXPECT_EQ(Catalog::format(40010, c.arg), c.expected) << qPrintable(c.arg);
    EXPECT_EQ(Catalog::format(40108, QString()),
              QString::fromUtf8("Usuário  não está mais autorizado a usar esta aplicação, contate o administrador."));
}

TEST_F(CatalogTest, FormatOfATextWithoutPlaceholderIsTheText)
{
    EXPECT_EQ(Catalog::format(40011, QStringLiteral("x")), Catalog::text(40011));
}

TEST_F(CatalogTest, SetLanguageSwitchesAndRefusesUnknown)
{
    ASSERT_TRUE(Catalog::setLanguage(QStringLiteral("en")));
    EXPECT_EQ(Catalog::text(40024), QStringLiteral("Profile"));
    EXPECT_EQ(Catalog::format(40012, QStringLiteral("adm")),
              QStringLiteral("Do you really want to delete the profile adm ?"));
    // An unknown name is turned down before the selection changes, so English stays current rather
    // than falling back to the default.
    EXPECT_FALSE(Catalog::setLanguage(QStringLiteral("xx")));
    EXPECT_EQ(Catalog::language(), QStringLiteral("en"));
}

#ifdef QT_NO_DEBUG
// Built for release only: in a debug build the assertion in text() would abort the whole test run.
TEST_F(CatalogTest, MissingIdentifierIsVisible)
{
    EXPECT_EQ(Catalog::text(40007), QStringLiteral("<missing 40007>"));
    EXPECT_EQ(Catalog::text(1), QStringLiteral("<missing 1>"));
}
#endif

// Every identifier the sources name must be an entry of every catalog:
// literals passed to Catalog::text/format, and the literals in the range
// that windows keep in tables of captions, titles and hints.
TEST_F(CatalogTest, EveryIdentifierTheCodeUsesExists)
{
    // Group 1 takes any 4xxxx literal directly inside a text( or format( call; group 2 takes a
    // bare literal from 40000 to 40124. So text(40300) is found, while 40300 alone in a table is
    // not. The lookarounds reject digits that are part of a longer number, a name or a decimal.
    const QRegularExpression call(QStringLiteral(
        R"((?:(?:Catalog::)?\b(?:text|format)\s*\(\s*(4\d{4})\b)|(?<![\w.])(40(?:0\d\d|1[01]\d|12[0-4]))(?![\w.]))"));
    const QStringList dirs = {QStringLiteral("store"), QStringLiteral("component"),
                              QStringLiteral("admin"), QStringLiteral("design"),
                              QStringLiteral("platform"), QStringLiteral("examples"),
                              QStringLiteral("setup")};
    QMap<int, QString> used;
    for (const QString &dir : dirs) {
        QDirIterator it(QStringLiteral(OSTREL_SOURCE_DIR "/") + dir,
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
            // The source is matched as raw text, so an identifier mentioned in a comment counts as
            // used too.
            const QString source = QString::fromUtf8(file.readAll());
            auto matches = call.globalMatch(source);
            while (matches.hasNext()) {
                const QRegularExpressionMatch match = matches.next();
                const QString id = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
                // A later match overwrites the path, so a failure names one file that uses the
                // identifier, not all of them.
                used.insert(id.toInt(), path);
            }
        }
    }
    // A wrong source folder yields no files, and the loop below would then pass without checking
    // anything.
    EXPECT_FALSE(used.isEmpty());
    for (auto it = used.constBegin(); it != used.constEnd(); ++it) {
        for (const QString &language : Catalog::languages())
            EXPECT_TRUE(Catalog::contains(language, it.key()))
                << it.key() << " used in " << qPrintable(it.value())
                << " is missing from " << qPrintable(language);
    }
}

} // namespace
