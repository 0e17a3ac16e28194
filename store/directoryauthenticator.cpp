#include "store/directoryauthenticator.h"

#include "platform/ldap/ldapclient.h"
#include "platform/ldap/ldapescape.h"

#include <QElapsedTimer>

namespace {

// Active Directory's identifier is 16 bytes; it is kept as hex text.
bool isBinaryId(const QString &attribute)
{
    return attribute.compare(QLatin1String("objectGUID"), Qt::CaseInsensitive) == 0;
}

QString idText(const QString &attribute, const QByteArray &value)
{
    return isBinaryId(attribute) ? QString::fromLatin1(value.toHex()) : QString::fromUtf8(value);
}

// The assertion value that finds an identifier kept as idText().
QString idFilterValue(const QString &attribute, const QString &id)
{
    if (!isBinaryId(attribute))
        return LdapEscape::filterValue(id);
    QString out;
    const QByteArray bytes = QByteArray::fromHex(id.toLatin1());
    for (const char byte : bytes)
        out += QStringLiteral("\\%1").arg(quint8(byte), 2, 16, QLatin1Char('0'));
    return out;
}

DirectoryAuthenticator::Problem problemOf(const ELdapError &error)
{
    switch (error.kind()) {
    case ELdapError::Kind::Unavailable:
        return DirectoryAuthenticator::Problem::Unavailable;
    case ELdapError::Kind::TlsFailed:
    case ELdapError::Kind::TlsRequired:
        return DirectoryAuthenticator::Problem::TlsFailed;
    case ELdapError::Kind::ServiceRefused:
        return DirectoryAuthenticator::Problem::ServiceRefused;
    case ELdapError::Kind::Failed:
        break;
    }
    return DirectoryAuthenticator::Problem::Failed;
}

LdapClient::Options optionsOf(const DirectoryConfig &config)
{
    LdapClient::Options o;
    o.uris = config.uris;
    o.startTls = config.startTls;
    o.allowPlain = config.allowPlain;
    o.caFile = config.caFile;
    o.timeoutMs = config.timeoutMs;
    return o;
}

} // namespace

DirectoryAuthenticator::DirectoryAuthenticator(const DirectoryConfig &config)
    : m_config(config),
      m_client(std::make_unique<LdapClient>(optionsOf(config))),
      m_binder(std::make_unique<LdapClient>(optionsOf(config)))
{
}

DirectoryAuthenticator::~DirectoryAuthenticator() = default;

// Binds as the service account, when there is one, as the connection is
// made; it stays bound so, since the people's binds go to the other one.
// Without a service account the search runs anonymously.
void DirectoryAuthenticator::connectAsService()
{
    if (m_client->isConnected())
        return;
    m_client->connect();
    if (m_config.serviceDn.isEmpty())
        return;
    if (!m_client->bind(m_config.serviceDn, m_config.servicePassword)) {
        m_client->disconnect(); // the next request tries the account again
        throw ELdapError(ELdapError::Kind::ServiceRefused,
            QStringLiteral("The directory refused the service account %1").arg(m_config.serviceDn));
    }
}

DirectoryPerson DirectoryAuthenticator::personOf(const LdapEntry &entry, const QString &name)
{
    DirectoryPerson person;
    person.dn = entry.dn;
    const QList<QByteArray> ids = entry.attributes.value(m_config.idAttribute.toLower());
    person.id = ids.isEmpty() ? QString() : idText(m_config.idAttribute, ids.first());
    person.loginName = name;
    person.displayName = entry.text(m_config.displayAttribute);
    if (!m_config.memberAttribute.isEmpty())
        person.groups = entry.texts(m_config.memberAttribute);
    return person;
}

int DirectoryAuthenticator::startGroupSearch(LdapClient &client, const QString &dn)
{
    QString filter = m_config.groupFilter;
    filter.replace(QLatin1String("%d"), LdapEscape::filterValue(dn));
    return client.startSearch(m_config.baseDn, filter, { QStringLiteral("1.1") });
}

QStringList DirectoryAuthenticator::finishGroupSearch(LdapClient &client, int id)
{
    QStringList groups;
    for (const LdapEntry &group : client.finishSearch(id))
        groups << group.dn;
    return groups;
}

QStringList DirectoryAuthenticator::personAttributes() const
{
    QStringList attributes { m_config.idAttribute, m_config.displayAttribute };
    if (!m_config.memberAttribute.isEmpty())
        attributes << m_config.memberAttribute;
    return attributes;
}

void DirectoryAuthenticator::fail(const ELdapError &error)
{
    m_problem = problemOf(error);
    m_detail = error.message();
}

// A connection kept from an earlier login may have been closed by the
// server meanwhile (an idle time-out, a restart): one fresh try follows
// before the directory counts as unavailable. Such a connection fails at
// once; one that waited out the time-out is not tried again, so a login
// never waits much longer than the time-out.
bool DirectoryAuthenticator::find(const QString &name)
{
    if (m_config.bindsAsPerson())
        return findByBindName(name);
    const bool wasConnected = m_client->isConnected();
    QElapsedTimer timer;
    timer.start();
    const bool found = findOnce(name);
    if (found || !wasConnected || m_problem != Problem::Unavailable || timer.elapsed() >= m_config.timeoutMs / 2)
        return found;
    m_client->disconnect();
    return findOnce(name);
}

bool DirectoryAuthenticator::findOnce(const QString &name)
{
    m_found = false;
    m_groupsPending = false;
    m_person = DirectoryPerson();
    m_problem = Problem::None;
    m_detail.clear();
    try {
        connectAsService();
        // Two entries are enough to know the name is not one person's.
        const QList<LdapEntry> found = m_client->search(m_config.baseDn,
            LdapEscape::filter(m_config.userFilter, name), personAttributes(), 2);
        if (found.size() > 1) {
            m_problem = Problem::Ambiguous;
            m_detail = QStringLiteral("more than one person found");
            return false;
        }
        if (found.isEmpty())
            return false;
        m_person = personOf(found.first(), name);
        m_found = !m_person.id.isEmpty();
        m_groupsPending = m_found && m_config.memberAttribute.isEmpty();
        if (!m_found) {
            m_problem = Problem::Failed;
            m_detail = QStringLiteral("the person has no %1").arg(m_config.idAttribute);
        }
        return m_found;
    } catch (const ELdapError &error) {
        fail(error);
        return false;
    }
}

// The group search is sent on the service connection before the bind, so
// the two are under way together and a login waits for one round trip,
// not two.
bool DirectoryAuthenticator::verify(const QString &password)
{
    if (m_config.bindsAsPerson())
        return verifyAsPerson(password);
    if (!m_found)
        return false;
    int groupSearch = -1;
    if (m_groupsPending) {
        try {
            groupSearch = startGroupSearch(*m_client, m_person.dn);
        } catch (const ELdapError &error) {
            fail(error);
            return false;
        }
    }
    bool bound = false;
    try {
        bound = bindPerson(m_person.dn, password);
    } catch (const ELdapError &error) {
        fail(error);
    }
    if (groupSearch < 0)
        return bound;
    try {
        m_person.groups = finishGroupSearch(*m_client, groupSearch);
        m_groupsPending = false;
    } catch (const ELdapError &error) {
        if (m_problem == Problem::None)
            fail(error);
        return false;
    }
    return bound;
}

// A bind connection kept from an earlier login may have been closed
// meanwhile; as for the search, one fresh try follows a quick failure.
bool DirectoryAuthenticator::bindPerson(const QString &dn, const QString &password)
{
    const bool wasConnected = m_binder->isConnected();
    QElapsedTimer timer;
    timer.start();
    try {
        return m_binder->bind(dn, password);
    } catch (const ELdapError &error) {
        if (!wasConnected || error.kind() != ELdapError::Kind::Unavailable
            || timer.elapsed() >= m_config.timeoutMs / 2)
            throw;
    }
    m_binder->disconnect();
    return m_binder->bind(dn, password);
}

// Nothing is asked of the directory before the password is known: which
// names are people is for the bound person to read.
bool DirectoryAuthenticator::findByBindName(const QString &name)
{
    m_groupsPending = false;
    m_person = DirectoryPerson();
    m_person.loginName = name;
    m_problem = Problem::None;
    m_detail.clear();
    m_bindName = DirectoryConfig::bindName(m_config.bindTemplate, name);
    m_found = !m_bindName.isEmpty();
    return m_found;
}

bool DirectoryAuthenticator::verifyAsPerson(const QString &password)
{
    if (!m_found)
        return false;
    const QString name = m_person.loginName;
    try {
        if (!bindPerson(m_bindName, password))
            return false;
        // A DN names the bound entry: its own subtree is searched, so no
        // other entry can stand for the person. Its groups are searched
        // with it, by that DN.
        const bool dn = DirectoryConfig::isDnTemplate(m_config.bindTemplate);
        const bool groupsApart = m_config.memberAttribute.isEmpty();
        const int entrySearch = m_binder->startSearch(dn ? m_bindName : m_config.baseDn,
            LdapEscape::filter(m_config.userFilter, name), personAttributes(), 2);
        const int groupSearch = dn && groupsApart ? startGroupSearch(*m_binder, m_bindName) : -1;
        const QList<LdapEntry> found = m_binder->finishSearch(entrySearch);
        QStringList groups;
        if (groupSearch >= 0)
            groups = finishGroupSearch(*m_binder, groupSearch);
        if (found.size() != 1) {
            m_problem = found.isEmpty() ? Problem::Failed : Problem::Ambiguous;
            m_detail = found.isEmpty() ? QStringLiteral("the bound person's entry was not found by the user filter")
                                       : QStringLiteral("more than one person found");
            return false;
        }
        m_person = personOf(found.first(), name);
        if (m_person.id.isEmpty()) {
            m_problem = Problem::Failed;
            m_detail = QStringLiteral("the person has no %1").arg(m_config.idAttribute);
            return false;
        }
        if (groupSearch >= 0)
            m_person.groups = groups;
        else if (groupsApart)
            m_person.groups = finishGroupSearch(*m_binder, startGroupSearch(*m_binder, m_person.dn));
        return true;
    } catch (const ELdapError &error) {
        fail(error);
        m_binder->disconnect(); // no search of this login is left half-read
        return false;
    }
}

bool DirectoryAuthenticator::matchesGroup(const QString &mapping, const QString &dn)
{
    if (mapping.compare(dn, Qt::CaseInsensitive) == 0)
        return true;
    const QString first = dn.section(QLatin1Char(','), 0, 0);
    const QString value = first.section(QLatin1Char('='), 1);
    return !mapping.contains(QLatin1Char('=')) && mapping.compare(value, Qt::CaseInsensitive) == 0;
}

int DirectoryAuthenticator::profileFor(const DirectoryConfig &config, const QStringList &groups)
{
    for (const DirectoryConfig::GroupMapping &mapping : config.groups)
        for (const QString &dn : groups)
            if (matchesGroup(mapping.group, dn))
                return mapping.profileId;
    return 0;
}

DirectoryAuthenticator::TestResult DirectoryAuthenticator::test(const DirectoryConfig &config,
    const QString &name, const QString &password)
{
    DirectoryAuthenticator directory(config);
    TestResult result;
    result.bindsAsPerson = config.bindsAsPerson();
    result.found = directory.find(name);
    if (result.found)
        result.bound = directory.verify(password);
    // Bound as the person, the person is found only once the bind worked.
    if (result.bindsAsPerson)
        result.found = result.bound || !directory.person().dn.isEmpty();
    result.problem = directory.problem();
    result.detail = directory.problemDetail();
    result.person = directory.person();
    result.profileId = profileFor(config, result.person.groups);
    return result;
}

QList<DirectoryPerson> DirectoryAuthenticator::lookUp(const QStringList &ids)
{
    connectAsService();
    const QStringList attributes = personAttributes();
    QList<DirectoryPerson> people;
    for (const QString &id : ids) {
        const QString filter = QStringLiteral("(%1=%2)").arg(m_config.idAttribute,
            idFilterValue(m_config.idAttribute, id));
        const QList<LdapEntry> found = m_client->search(m_config.baseDn, filter, attributes, 2);
        if (found.size() != 1)
            continue;
        DirectoryPerson person = personOf(found.first(), QString());
        if (m_config.memberAttribute.isEmpty())
            person.groups = finishGroupSearch(*m_client, startGroupSearch(*m_client, person.dn));
        people << person;
    }
    return people;
}

int DirectoryAuthenticator::requestsSent() const
{
    return m_client->requestsSent() + m_binder->requestsSent();
}
