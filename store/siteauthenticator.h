#ifndef OSTREL_STORE_SITEAUTHENTICATOR_H
#define OSTREL_STORE_SITEAUTHENTICATOR_H

#include "store/directoryauthenticator.h"
#include "store/storepasswordcheck.h"

#include <memory>

namespace odb {
class Store;
class Table;
}

// The site's choice of check for each name: a store account (and always the
// superuser) by its store password, so that a directory outage can never
// lock a site out; any other name by the directory, when the site has one.
// A store row linked to a directory person is the directory's: its store
// password is never compared, and a store account whose name matches a
// directory person stays a store account until an administrator links it.
// Binding as the person, a name counts under the row it last logged in to,
// or, before its first login, as an unknown name does (UnknownName).
class SiteAuthenticator : public Authenticator
{
public:
    // users is the data module's users table (the store check's).
    SiteAuthenticator(odb::Store &store, odb::Table &users);
    ~SiteAuthenticator() override;

    bool find(const QString &name) override;
    bool verify(const QString &password) override;
    void accepted() override;
    QString accountName(const QString &typed) const override;

    // The attempt went to the directory.
    bool usedDirectory() const { return m_useDirectory; }
    // The directory's check of the attempt, when usedDirectory().
    const DirectoryAuthenticator *directory() const { return m_directory; }
    const DirectoryConfig &config() const { return m_config; }

    // Closes the directory connection kept between logins (the process's
    // one); the next directory login opens a new one.
    static void forgetConnection();

private:
    odb::Store &m_store;
    StorePasswordCheck m_passwords;
    DirectoryConfig m_config;
    DirectoryAuthenticator *m_directory = nullptr; // the kept one (forgetConnection)
    bool m_useDirectory = false;
    QString m_linkedUser;
};

#endif
