#include "store/siteauthenticator.h"

#include "store/directoryconfigstore.h"
#include "store/directorylinks.h"
#include "store/tabledefs.h"
#include "store/unknownname.h"

namespace {

const QString Superuser = QStringLiteral("master");

// The directory check of the last login, kept with its connection so that
// the next login costs a search and a bind instead of a new connection and
// TLS handshake. Logins run on the GUI thread, one at a time. A changed
// configuration gets a new one.
struct KeptDirectory {
    DirectoryConfig config;
    std::unique_ptr<DirectoryAuthenticator> directory;
};

KeptDirectory &kept()
{
    static KeptDirectory instance;
    return instance;
}

DirectoryAuthenticator &directoryFor(const DirectoryConfig &config)
{
    KeptDirectory &k = kept();
    if (!k.directory || k.config != config) {
        k.directory = std::make_unique<DirectoryAuthenticator>(config);
        k.config = config;
    }
    return *k.directory;
}

} // namespace

SiteAuthenticator::SiteAuthenticator(odb::Store &store, odb::Table &users)
    : m_store(store), m_passwords(users), m_config(DirectoryConfigStore::Read(store))
{
}

SiteAuthenticator::~SiteAuthenticator() = default;

void SiteAuthenticator::forgetConnection() { kept().directory.reset(); }

bool SiteAuthenticator::find(const QString &name)
{
    m_useDirectory = false;
    m_linkedUser.clear();
    // The store's lookup runs for every name: its cost does not tell names apart.
    const bool storeAccount = m_passwords.find(name);
    if (name == Superuser || !m_config.enabled)
        return storeAccount;
    const QString key = name.left(TableDefs::UserNameSize);
    if (storeAccount && !DirectoryLinks::IsDirectoryUser(m_store, key))
        return true;
    m_useDirectory = true;
    m_directory = &directoryFor(m_config);
    if (!m_directory->find(name))
        return false;
    // Bound as the person, who the name is becomes known only with the
    // password: until then the row the name last logged in to counts.
    m_linkedUser = m_config.bindsAsPerson() ? DirectoryLinks::UserNamed(m_store, name)
                                            : DirectoryLinks::UserFor(m_store, m_directory->person().id);
    return true;
}

bool SiteAuthenticator::verify(const QString &password)
{
    return m_useDirectory ? m_directory->verify(password) : m_passwords.verify(password);
}

void SiteAuthenticator::accepted()
{
    if (!m_useDirectory)
        m_passwords.accepted();
    // A directory person's row is made or brought up to date by
    // DirectoryAccount once the login knows the person's profile.
}

// A directory person's attempts count under their users row's name, so a
// long directory name and the short name it was given share one lockout.
QString SiteAuthenticator::accountName(const QString &typed) const
{
    if (!m_linkedUser.isEmpty())
        return m_linkedUser;
    // Bound as the person, the directory never says whether a refused name
    // is someone's: a name no row has logged in with yet may be a password
    // typed one box early, so it is counted as unknown names are: under
    // the workstation's key, with no form of the text.
    if (m_useDirectory && m_config.bindsAsPerson())
        return UnknownName::key();
    return typed;
}
