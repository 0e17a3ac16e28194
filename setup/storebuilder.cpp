#include "setup/storebuilder.h"
#include "store/serverpassword.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "store/audittrail.h"
#include "store/passwordvault.h"
#include "store/securitytables.h"
#include "store/tabledefs.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#endif

namespace StoreBuilder {

void BuildTables(odb::Database &db, const QString &scrambledPassword)
{
    ServerPassword::Install();
    odb::Session::instance().addPassword(scrambledPassword);
    if (!db.isConnected())
        db.open();

    // A store that is already there must open with a password the session
    // holds before anything in it is changed; otherwise its error is raised
    // and the store stays exactly as it was.
    const bool rebuilding = db.hasStore();
    if (rebuilding)
        db.store();

    // Missing tables (the six, then the audit and failed-attempt tables
    // beside them) are created and the others keep every column and row
    // with their keys rebuilt, in one transaction; the store is then
    // rekeyed and compacted once. A damaged store is refused untouched.
    const QList<odb::TableDescriptor> all =
        TableDefs::descriptors(scrambledPassword) + SecurityTables::descriptors(scrambledPassword);
    db.rebuildTables(QVector<odb::TableDescriptor>(all.begin(), all.end()));
    // A rebuild is an administrative act on the store; a creation is not
    // (the store had no trail to record it in).
    if (rebuilding)
        AuditTrail::Record(db.store(), AuditTrail::Kind::StoreRebuilt, QStringLiteral("ostrelsetup"));
}

bool HasSuperuser(odb::Table &users) { return users.findKey({ superuserName() }); }

bool AddSuperuser(odb::Table &users, const QString &password)
{
    if (HasSuperuser(users))
        return false;
    odb::Store &store = users.database()->store();
    // Hashed before the row's write takes the lock.
    const PasswordVault::Prepared hashed = PasswordVault::Prepare(store, password);
    store.begin(true);
    try {
        users.append();
        users.fieldByName(QStringLiteral("USER_NAME"))->setAsString(superuserName());
        users.fieldByName(QStringLiteral("REAL_NAME"))->setAsString(superuserName());
        users.fieldByName(QStringLiteral("USER_PWD"))->setAsString(hashed.reference);
        users.fieldByName(QStringLiteral("USER_ID"))->setAsInteger(SuperuserId);
        users.post();
        PasswordVault::Keep(store, SuperuserId, hashed);
        store.commit();
    } catch (const odb::EDBEngineError &error) {
        store.rollback();
        if (users.state() == odb::Table::State::Insert)
            users.cancel();
        if (error.errorCode() == odb::KeyViolation)
            return false;
        throw;
    } catch (...) {
        store.rollback();
        if (users.state() == odb::Table::State::Insert)
            users.cancel();
        throw;
    }
    return true;
}

} // namespace StoreBuilder

namespace StoreBuilder {

namespace {

#ifdef Q_OS_UNIX
    QString octal(unsigned mode) { return QString::number(mode & 07777, 8).rightJustified(4, QLatin1Char('0')); }

    QString groupName(gid_t gid)
    {
        const group *g = getgrgid(gid);
        return g && g->gr_name ? QString::fromLocal8Bit(g->gr_name) : QStringLiteral("#%1").arg(gid);
    }

    // Sets path's mode; the words of the failure, or empty.
    QString setMode(const QString &path, unsigned mode)
    {
        if (::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0)
            return QString();
        return QStringLiteral(" Não foi possível mudar as permissões de %1/Cannot change the mode of %1.").arg(path);
    }
#endif

} // namespace

QString ShareWithGroup(const QString &directory, bool folderCreated, bool fileCreated)
{
    if (odb::Store::isServerLocation(directory))
        return QString();
#ifdef Q_OS_UNIX
    QString failures;
    if (folderCreated)
        failures += setMode(directory, FolderMode);
    const QString file = odb::Store::filePath(directory);
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return QString();
    const unsigned fileMode = fileCreated ? FileMode : (unsigned(info.st_mode) & 0770u);
    failures += setMode(file, fileMode);
    struct stat folder {};
    ::stat(QFile::encodeName(directory).constData(), &folder);
    ::stat(QFile::encodeName(file).constData(), &info);
    const QString group = groupName(info.st_gid);
    return QStringLiteral("Permissões: pasta %1 %2, arquivo %3 %4, grupo %5/"
                          "Modes: folder %1 %2, file %3 %4, group %5.")
               .arg(directory, octal(unsigned(folder.st_mode)), QFileInfo(file).fileName(),
                    octal(unsigned(info.st_mode)), group)
        + failures;
#else
    Q_UNUSED(folderCreated);
    Q_UNUSED(fileCreated);
    return QString();
#endif
}

} // namespace StoreBuilder
