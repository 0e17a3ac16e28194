#ifndef OSTREL_DIALOGS_QTTRANSLATIONS_H
#define OSTREL_DIALOGS_QTTRANSLATIONS_H

#include <QString>

// Makes Qt's own texts (the standard buttons "Yes", "No", "Cancel", the
// calendar, the file dialog) speak language ("pt_BR", "en"), from the
// translations Qt installs (Debian qt6-translations-l10n /
// qttranslations5-l10n). The previous language's translator is removed
// first; asking for the language already loaded does nothing.
//
// Returns true when Qt now speaks language: English needs no file; for any
// other language false means no translation file was found, and Qt stays in
// English. Does nothing and returns false before the application object
// exists.
bool loadQtTranslations(const QString &language);

// The language loadQtTranslations() last loaded (empty: none).
QString qtTranslationsLanguage();

#endif
