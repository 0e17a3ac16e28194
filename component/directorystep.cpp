/*
 * Ends a login attempt that went to the directory, either with a users row name or with a warning
 * and an audit record. admit maps an accepted person's groups to a profile before any row is
 * touched; tellProblem turns the problem of a refused attempt into a text number and a reason.
 * Both write the audit record before the warning opens, so the record does not wait for somebody
 * to close the box.
 */
#include "component/directorystep.h"

#include "platform/dialogs/dialogservice.h"
#include "store/audittrail.h"
#include "store/directoryaccount.h"
#include "store/directoryauthenticator.h"
#include "store/siteauthenticator.h"
#include "store/unknownname.h"
#include "texts/catalog.h"

namespace {

void warn(const QString &text) { dialogs().messageBox(MessageKind::Warning, text, MbOk); }

} // namespace

TDirectoryStep::TDirectoryStep(odb::Store &store, TUsers &module) : m_store(store), m_module(module) {}

LoginVerdict TDirectoryStep::admit(const SiteAuthenticator &site, QString &userName)
{
    const DirectoryPerson &person = site.directory()->person();
    const int profileId = DirectoryAuthenticator::profileFor(site.config(), person.groups);
    // Profile id 0 means that no group is mapped; userName then keeps its old value, as Provision
    // is not reached.
    if (profileId == 0) {
        AuditTrail::Record(m_store, AuditTrail::Kind::LoginFailed, QStringLiteral("no mapped directory group"),
            site.accountName(person.loginName));
        warn(Catalog::format(40603, person.loginName));
        return LoginVerdict::TryAgain;
    }
    userName = DirectoryAccount::Provision(m_module, person, profileId);
    return LoginVerdict::Passed;
}

bool TDirectoryStep::tellProblem(const SiteAuthenticator &site, const QString &typedName)
{
    // site.directory() is read only after this check. admit makes none, so call it only once the
    // directory has accepted the person.
    if (!site.usedDirectory())
        return false;
    using Problem = DirectoryAuthenticator::Problem;
    const Problem problem = site.directory()->problem();
    int text = 0;
    QString reason;
    switch (problem) {
    case Problem::None:
        return false;
    case Problem::Unavailable:
        text = 40600;
        reason = QStringLiteral("directory unavailable");
        break;
    case Problem::TlsFailed:
        text = 40601;
        reason = QStringLiteral("directory certificate refused");
        break;
    case Problem::ServiceRefused:
        text = 40602;
        reason = QStringLiteral("directory refused the service account");
        break;
    case Problem::Ambiguous:
        text = 40605;
        reason = QStringLiteral("several directory people with the name");
        break;
    case Problem::Failed:
        text = 40606;
        reason = QStringLiteral("directory error");
        break;
    }
    // The library's words help support; they name servers, never a password.
    const QString detail = (reason + QStringLiteral(": ") + site.directory()->problemDetail()).left(200);
    AuditTrail::Record(m_store, AuditTrail::Kind::LoginFailed, detail, UnknownName::key());
    // Only text 40605 takes the typed name; the audit record gets UnknownName::key() instead.
    warn(text == 40605 ? Catalog::format(text, typedName) : Catalog::text(text));
    return true;
}
