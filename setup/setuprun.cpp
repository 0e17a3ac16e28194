#include "setup/setuprun.h"
#include "store/serverpassword.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/session.h"
#include "platform/db/store.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/exception.h"
#include "setup/Maketbls.h"
#include "setup/storebuilder.h"
#include "store/EScramble.h"
#include "store/passwordcheck.h"
#include "store/passwordpolicystore.h"
#include "store/passwordvault.h"
#include "store/scrambler.h"
#include "store/tabledefs.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char *const TablePasswordName = "Password para tabela";
const char *const OldPasswordName = "Password antiga";
const char *const SuperuserPasswordName = "Senha do usuário master";

void showError(const QString &text) { dialogs().messageBox(MessageKind::Error, text, MbOk); }

// Closing a table never raises into the caller's report of the real error.
void closeQuietly(odb::Table &table)
{
    try {
        if (table.state() == odb::Table::State::Insert || table.state() == odb::Table::State::Edit)
            table.cancel();
        table.close();
    } catch (const std::exception &) {
    }
}

// Why the site's default password policy refuses a superuser password,
// in the program's two languages; empty when it is accepted. The store is
// being made, so the policy is the one a new store starts with.
QString superuserRefusal(const QString &plain)
{
    using R = PasswordCheck::Refusal;
    const PasswordCheck check { PasswordPolicy() };
    const PasswordCheck::Result result = check.check(plain, StoreBuilder::superuserName(),
                                                     StoreBuilder::superuserName());
    switch (result.refusal) {
    case R::None:
        return QString();
    case R::TooShort:
        return QStringLiteral("Senha do usuário master curta demais: use pelo menos %1 "
                              "caracteres/Master password too short: use at least %1 characters.")
            .arg(check.minLength());
    case R::TooLong:
        return QStringLiteral("Senha do usuário master longa demais/Master password too long.");
    case R::Repeated:
    case R::TooSimple:
        return QStringLiteral("Senha do usuário master simples demais/Master password too simple.");
    case R::DictionaryWord:
        return QStringLiteral("Senha do usuário master baseada em uma palavra do dicionário/"
                              "Master password based on a dictionary word.");
    case R::UserName:
    case R::SiteWord:
        return QStringLiteral("Senha do usuário master contém o nome do usuário/"
                              "Master password contains the user name.");
    }
    return QString();
}

// A store that cannot be opened (missing, foreign, damaged, refused) is
// told in the program's words like its other refusals; the engine's own
// text goes with it as the detail for support.
void showEngineError(const odb::EDBEngineError &error, const QString &directory)
{
    if (error.errorCode() != odb::CannotOpenStore) {
        dialogs().showException(error);
        return;
    }
    QStringList detail;
    for (const odb::EDBEngineError::Entry &entry : error.errors())
        detail << entry.message;
    dialogs().showException(Exception(
        QStringLiteral("Não foi possível abrir as tabelas em %1/Cannot open the tables in %1.")
            .arg(odb::Store::displayName(directory)),
        detail.join(QLatin1Char('\n'))));
}

} // namespace

SetupRun::SetupRun(odb::Database &db, odb::Table &tblUsers)
    : m_db(db)
    , m_users(tblUsers)
{
}

SetupRun::Outcome SetupRun::run(const QString &directory, const QString &password)
{
    // The directory is tested as typed: a box holding only blanks passes.
    if (directory.isEmpty()) {
        showError(QStringLiteral("Falta diretório/Missing Directory."));
        return Outcome::Refused;
    }
    const QString plain = password.trimmed();
    if (plain.isEmpty()) {
        showError(QStringLiteral("Falta Password/Missing Password."));
        return Outcome::Refused;
    }

    // Every password is checked before anything is created, so a refused
    // one leaves no directory and no half-built store behind.
    m_scrambledOld.reset();
    QString scrambled;
    if (!scramblePassword(
            plain, QString::fromUtf8(TablePasswordName), odb::MaxPasswordLength, &scrambled))
        return Outcome::Refused;
    if (m_oldPassword && !m_oldPassword->trimmed().isEmpty()) {
        QString scrambledOld;
        if (!scramblePassword(m_oldPassword->trimmed(), QString::fromUtf8(OldPasswordName),
                odb::MaxPasswordLength, &scrambledOld))
            return Outcome::Refused;
        m_scrambledOld = scrambledOld;
    }
    m_scrambledSuperuser.reset();
    if (m_superuserPassword) {
        m_scrambledSuperuser = scrambleSuperuser(*m_superuserPassword);
        if (!m_scrambledSuperuser)
            return Outcome::Refused;
    }

    m_createdFolder = false;
    if (!odb::Store::isServerLocation(directory) && !QDir(directory).exists()) {
        const MessageButton answer = dialogs().messageBox(MessageKind::Warning,
            QStringLiteral("Diretório ") + directory
                + QStringLiteral(" não existe, criar diretório?"),
            MbYes | MbNo);
        if (answer != MbYes)
            return Outcome::Refused;
        if (!QDir().mkpath(directory) || !QDir(directory).exists()) {
            showError(QStringLiteral("Não foi possível criar o diretório ") + directory
                + QStringLiteral("/Cannot create the directory."));
            return Outcome::Failed;
        }
        m_createdFolder = true;
    }
    return build(directory, scrambled);
}

SetupRun::Outcome SetupRun::build(const QString &directory, const QString &scrambled)
{
    QString modes;
    try {
        m_users.close();
        m_db.close();
        m_db.setParams({ QStringLiteral("PATH=") + directory });
        m_db.open();
        m_users.setDatabaseName(m_db.databaseName());
        m_users.setTableName(QStringLiteral("users.db"));

        odb::Session &session = odb::Session::instance();
        ServerPassword::Install();
        if (m_scrambledOld)
            session.addPassword(*m_scrambledOld);
        session.addPassword(scrambled);

        // The superuser's password is asked before the store is touched, and
        // only when the store will need the row.
        if (!m_scrambledSuperuser && !storeHasSuperuser()) {
            m_scrambledSuperuser = askSuperuser();
            if (!m_scrambledSuperuser)
                return Outcome::Refused;
        }

        const bool fileExisted = odb::Store::isServerLocation(directory)
            || QFileInfo::exists(odb::Store::filePath(directory));
        const bool creating = !m_db.hasStore() || !m_db.store().hasTable(QStringLiteral("users"));
        CreateTables(m_db, scrambled, { &m_users });
        session.addPassword(scrambled);
        // A new store starts with the default password policy; a rebuilt
        // one keeps whatever policy it has, or none.
        if (creating && !PasswordPolicyStore::IsSet(m_db.store()))
            PasswordPolicyStore::Save(m_db.store(), PasswordPolicy());

        m_users.open();
        if (!StoreBuilder::HasSuperuser(m_users)) {
            // The row was there when the store was first looked at and has
            // gone since: ask now rather than leave the store without it.
            if (!m_scrambledSuperuser)
                m_scrambledSuperuser = askSuperuser();
            if (!m_scrambledSuperuser) {
                closeQuietly(m_users);
                showError(QStringLiteral(
                    "O usuário master não foi gravado/The master user was not stored."));
                return Outcome::Failed;
            }
            StoreBuilder::AddSuperuser(m_users, Scrambler::Unscramble(*m_scrambledSuperuser));
        }
        m_users.close();
        // A store of an earlier release has its passwords hashed now, whole;
        // a new one is marked as holding them in that form already.
        PasswordVault::Convert(m_db.store());
        // The folder and the file are for the people who share them, never
        // for everyone, whatever this process's umask made of them.
        modes = StoreBuilder::ShareWithGroup(directory, m_createdFolder, !fileExisted);
    } catch (const odb::EDBEngineError &error) {
        closeQuietly(m_users);
        showEngineError(error, directory);
        return Outcome::Failed;
    } catch (const std::exception &error) {
        closeQuietly(m_users);
        dialogs().showException(error);
        return Outcome::Failed;
    }
    QString done = QStringLiteral("Tabelas criadas com sucesso.");
    if (!modes.isEmpty())
        done += QLatin1Char('\n') + modes;
    dialogs().messageBox(MessageKind::Information, done, MbOk);
    return Outcome::Created;
}

bool SetupRun::scramblePassword(
    const QString &plain, const QString &what, int maxLength, QString *scrambled)
{
    // Scrambling keeps the length, so a longer password could only be cut,
    // and a cut password would not be the one the operator chose.
    if (plain.size() > maxLength) {
        showError(QStringLiteral("%1 muito longa: no máximo %2 caracteres/Password too long.")
                      .arg(what)
                      .arg(maxLength));
        return false;
    }
    try {
        *scrambled = Scrambler::Scramble(plain);
    } catch (const EScramble &error) {
        showError(what + QStringLiteral(" inválida. ") + error.message());
        return false;
    }
    return true;
}

std::optional<QString> SetupRun::scrambleSuperuser(const QString &plain)
{
    if (plain.isEmpty()) {
        showError(QStringLiteral("Falta a senha do usuário master/Missing master password."));
        return std::nullopt;
    }
    QString scrambled;
    if (!scramblePassword(plain, QString::fromUtf8(SuperuserPasswordName),
            TableDefs::UserPasswordSize, &scrambled))
        return std::nullopt;
    const QString refusal = superuserRefusal(plain);
    if (!refusal.isEmpty()) {
        showError(refusal);
        return std::nullopt;
    }
    return scrambled;
}

std::optional<QString> SetupRun::askSuperuser()
{
    if (!m_prompt) {
        showError(QStringLiteral("Falta a senha do usuário master/Missing master password."));
        return std::nullopt;
    }
    const std::optional<QString> plain = m_prompt();
    if (!plain)
        return std::nullopt;
    return scrambleSuperuser(*plain);
}

bool SetupRun::storeHasSuperuser()
{
    if (!m_db.hasStore())
        return false;
    // Raises the store's own error when no held password opens it; the run
    // then ends before anything was changed.
    if (!m_db.store().hasTable(QStringLiteral("users")))
        return false;
    m_users.open();
    const bool found = StoreBuilder::HasSuperuser(m_users);
    m_users.close();
    return found;
}
