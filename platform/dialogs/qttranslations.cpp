#include "platform/dialogs/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

// The translator is a child of the application: it goes with it, and a
// later application (tests make several) starts with none.
QPointer<QTranslator> &installed()
{
    static QPointer<QTranslator> translator;
    return translator;
}

QString &installedLanguage()
{
    static QString language;
    return language;
}

QString translationsDir()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

} // namespace

bool loadQtTranslations(const QString &language)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (installed() && installedLanguage() == language)
        return true;
    if (QTranslator *old = installed()) {
        QCoreApplication::removeTranslator(old);
        old->deleteLater();
    }
    installed() = nullptr;
    installedLanguage() = language;
    if (language.startsWith(QLatin1String("en")))
        return true;

    auto *translator = new QTranslator(app);
    // "qtbase" holds the widgets' texts in Qt 6 and Qt 5 alike.
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          translationsDir())) {
        translator->deleteLater();
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed() = translator;
    return true;
}

QString qtTranslationsLanguage()
{
    return installed() || installedLanguage().startsWith(QLatin1String("en"))
        ? installedLanguage()
        : QString();
}
