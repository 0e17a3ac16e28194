#ifndef OSTREL_COMPONENT_DIRECTORYSTEP_H
#define OSTREL_COMPONENT_DIRECTORYSTEP_H

#include "component/loginstep.h"

#include <QString>

class SiteAuthenticator;
class TUsers;
namespace odb {
class Store;
}

// What a login does with a directory person once the directory accepted
// their password: the first mapped group gives the profile (none: refused),
// and the users row is made or brought up to date (DirectoryAccount).
// Also tells a failed directory attempt in the catalog's words.
class TDirectoryStep
{
public:
    TDirectoryStep(odb::Store &store, TUsers &module);

    // Passed with userName set to the users row's name, or TryAgain after
    // telling the person and recording the refusal.
    LoginVerdict admit(const SiteAuthenticator &site, QString &userName);

    // When site's refused attempt failed in the directory itself (no
    // answer, certificate, service account, several people), tells it in
    // the catalog's words, records it and returns true; false otherwise.
    bool tellProblem(const SiteAuthenticator &site, const QString &typedName);

private:
    odb::Store &m_store;
    TUsers &m_module;
};

#endif
