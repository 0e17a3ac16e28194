#include "store/passwordcheck.h"

#include <QByteArray>
#include <QRegularExpression>
#include <cstdlib>
#include <memory>
#include <pwquality.h>

namespace {

struct SettingsDeleter {
    void operator()(pwquality_settings_t *s) const { pwquality_free_settings(s); }
};
using Settings = std::unique_ptr<pwquality_settings_t, SettingsDeleter>;

// The library's settings for one check. Credits are off so that the
// minimum is a plain count of characters, and its GECOS check is off
// because it would read the operating system's accounts, not ours.
Settings settingsFor(const PasswordPolicy &policy, int minLength, const QStringList &badWords,
                     bool dictionary)
{
    Settings s(pwquality_default_settings());
    if (!s)
        throw std::bad_alloc();
    pwquality_set_int_value(s.get(), PWQ_SETTING_MIN_LENGTH, minLength);
    for (int credit : {PWQ_SETTING_DIG_CREDIT, PWQ_SETTING_UP_CREDIT, PWQ_SETTING_LOW_CREDIT,
                       PWQ_SETTING_OTH_CREDIT})
        pwquality_set_int_value(s.get(), credit, 0);
    pwquality_set_int_value(s.get(), PWQ_SETTING_DIFF_OK, 0);
    pwquality_set_int_value(s.get(), PWQ_SETTING_MIN_CLASS, policy.minClasses);
    pwquality_set_int_value(s.get(), PWQ_SETTING_MAX_REPEAT, policy.maxRepeat);
    pwquality_set_int_value(s.get(), PWQ_SETTING_GECOS_CHECK, 0);
    pwquality_set_int_value(s.get(), PWQ_SETTING_DICT_CHECK, dictionary ? 1 : 0);
    pwquality_set_int_value(s.get(), PWQ_SETTING_USER_CHECK, policy.userCheck ? 1 : 0);
    const QByteArray words = badWords.join(QLatin1Char(' ')).toUtf8();
    pwquality_set_str_value(s.get(), PWQ_SETTING_BAD_WORDS, words.constData());
    return s;
}

struct Outcome {
    int code; // the library's score (>= 0) or error (< 0)
    QString detail; // cracklib's reason for a dictionary refusal
};

Outcome run(pwquality_settings_t *settings, const QString &password, const QString &userName)
{
    const QByteArray pw = password.toUtf8();
    const QByteArray user = userName.toUtf8();
    void *aux = nullptr;
    const int code = pwquality_check(settings, pw.constData(), nullptr,
                                     userName.isEmpty() ? nullptr : user.constData(), &aux);
    Outcome out{code, QString()};
    if (code == PWQ_ERROR_CRACKLIB_CHECK && aux)
        out.detail = QString::fromUtf8(static_cast<const char *>(aux));
    // aux is cracklib's static text or a number here, never memory to free
    // (only reading a configuration file, which this never does, gives that).
    return out;
}

// The words of a real name worth refusing: short particles ("da", "de")
// would refuse half of all passwords.
QStringList nameWords(const QString &realName)
{
    QStringList words;
    static const QRegularExpression separators(QStringLiteral("[^\\w]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &w : realName.split(separators, Qt::SkipEmptyParts)) {
        if (w.size() >= 3)
            words.append(w);
    }
    return words;
}

PasswordCheck::Refusal refusalOf(const Outcome &outcome)
{
    using R = PasswordCheck::Refusal;
    switch (outcome.code) {
    case PWQ_ERROR_MIN_LENGTH:
    case PWQ_ERROR_EMPTY_PASSWORD:
        return R::TooShort;
    case PWQ_ERROR_MAX_CONSECUTIVE:
    case PWQ_ERROR_MAX_CLASS_REPEAT:
        return R::Repeated;
    case PWQ_ERROR_USER_CHECK:
    case PWQ_ERROR_GECOS_CHECK:
        return R::UserName;
    case PWQ_ERROR_BAD_WORDS:
        return R::SiteWord;
    case PWQ_ERROR_CRACKLIB_CHECK:
        // cracklib says "too simplistic/systematic", "not enough different
        // characters" or "based on a dictionary word" in its own words.
        if (outcome.detail.contains(QLatin1String("dictionary")))
            return R::DictionaryWord;
        if (outcome.detail.contains(QLatin1String("username")))
            return R::UserName;
        return R::TooSimple;
    default:
        return R::TooSimple;
    }
}

} // namespace

PasswordCheck::Strength PasswordCheck::Result::strength() const
{
    if (!accepted())
        return Strength::Weak;
    return score < 50 ? Strength::Fair : Strength::Strong;
}

PasswordCheck::PasswordCheck(const PasswordPolicy &policy, int minLength)
    : m_policy(policy.bounded())
    , m_minLength(qBound(m_policy.minLength, minLength, PasswordPolicy::longest()))
{
}

PasswordCheck::Result PasswordCheck::check(const QString &password, const QString &userName,
                                           const QString &realName) const
{
    Result result;
    // Lengths in characters, before the library counts bytes.
    if (password.size() < m_minLength) {
        result.refusal = Refusal::TooShort;
        return result;
    }
    if (password.size() > PasswordPolicy::longest()) {
        result.refusal = Refusal::TooLong;
        return result;
    }
    // The account's names first, alone, so that a name is reported as a
    // name and not as whatever else the password also breaks.
    if (m_policy.userCheck) {
        const Settings names = settingsFor(m_policy, PasswordPolicy::ShortestMinimum,
                                           nameWords(realName), false);
        pwquality_set_int_value(names.get(), PWQ_SETTING_MIN_CLASS, 1);
        pwquality_set_int_value(names.get(), PWQ_SETTING_MAX_REPEAT, 0);
        const Outcome outcome = run(names.get(), password, userName);
        if (outcome.code == PWQ_ERROR_USER_CHECK || outcome.code == PWQ_ERROR_BAD_WORDS) {
            result.refusal = Refusal::UserName;
            return result;
        }
    }
    const Settings all =
        settingsFor(m_policy, m_minLength, m_policy.siteWords, m_policy.dictionaryCheck);
    const Outcome outcome = run(all.get(), password, m_policy.userCheck ? userName : QString());
    if (outcome.code < 0) {
        result.refusal = refusalOf(outcome);
        return result;
    }
    result.score = outcome.code;
    return result;
}

QString PasswordCheck::generate(const QString &userName, const QString &realName) const
{
    const Settings settings =
        settingsFor(m_policy, m_minLength, m_policy.siteWords, m_policy.dictionaryCheck);
    // The generator's length follows the entropy asked for: start where it
    // gives about the minimum and move by the length of the last try.
    int bits = qMax(PWQ_MIN_ENTROPY_BITS, m_minLength * 5);
    for (int attempt = 0; attempt < 500; ++attempt) {
        char *raw = nullptr;
        if (pwquality_generate(settings.get(), bits, &raw) != 0 || !raw)
            continue;
        const QString candidate = QString::fromLatin1(raw);
        std::free(raw);
        if (candidate.size() < m_minLength)
            bits = qMin(PWQ_MAX_ENTROPY_BITS, bits + 4);
        else if (candidate.size() > PasswordPolicy::longest())
            bits = qMax(PWQ_MIN_ENTROPY_BITS, bits - 4);
        else if (check(candidate, userName, realName).accepted())
            return candidate;
    }
    return QString();
}
