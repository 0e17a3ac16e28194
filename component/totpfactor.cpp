/*
 * Runs the second step of a login with a one-time code, a recovery code or a first enrolment.
 * verify turns the user into an Account and hands it to Run, which picks enrol or checkCode and
 * returns an outcome that verify maps to a login verdict. A rejected code goes through refuse,
 * whose reason and message stay in the object until the next Run clears them. The helpers work on
 * the store pointer that Run sets, so they must be reached through it.
 */
#include "component/totpfactor.h"

#include "component/user.h"

#include "component/codeprompt.h"
#include "component/enrolment.h"
#include "component/recoverycodesdialog.h"
#include "platform/db/store.h"
#include "platform/dialogs/dialogservice.h"
#include "store/audittrail.h"
#include "store/recoverycodes.h"
#include "store/secondfactor.h"
#include "store/totp.h"
#include "texts/catalog.h"

#include <memory>

namespace {

// Keeps a global dialog pointer set only while its dialog exists, so that
// tests and tools can find the dialog from inside its modal loop.
template <typename Dialog>
struct DialogScope {
    // A reference, so the destructor clears the very variable that was set. Declare the scope
    // after the dialog: it is then destroyed first, and the pointer never outlives what it points
    // at.
    Dialog *&global;
    explicit DialogScope(Dialog *&g, Dialog *dialog) : global(g) { global = dialog; }
    ~DialogScope() { global = nullptr; }
};

} // namespace

namespace {

const QString Superuser = QStringLiteral("master");

} // namespace

TTotpFactor::TTotpFactor(StoreSource store, CodeSourceSource askCode)
    : m_storeSource(std::move(store)), m_askCode(std::move(askCode))
{
}

TTotpFactor::Account TTotpFactor::accountOf(const TUser &user)
{
    Account account;
    account.userId = user.UserId;
    account.name = user.UserName;
    account.superuser = user.UserName == Superuser;
    account.profileId = user.ProfileId;
    return account;
}

bool TTotpFactor::isRequired(const TUser &user)
{
    const Account account = accountOf(user);
    return SecondFactorPolicy::Required(m_storeSource(), account.superuser, account.profileId);
}

// A refused code is said so and recorded; the chain has counted the
// attempt as a failed login already.
LoginVerdict TTotpFactor::verify(const TUser &user)
{
    const Account account = accountOf(user);
    switch (Run(account)) {
    case Outcome::Passed:
        return LoginVerdict::Passed;
    case Outcome::Cancelled:
        return LoginVerdict::Refused;
    case Outcome::Refused:
        break;
    }
    // Recorded before the message box, so the audit record does not wait for the person to close
    // it.
    AuditTrail::Record(m_storeSource(), AuditTrail::Kind::SecondFactorRefused, m_reason, account.name);
    dialogs().messageBox(MessageKind::Warning, Catalog::text(m_message), MbOk);
    return LoginVerdict::TryAgain;
}

TTotpFactor::Outcome TTotpFactor::Run(const Account &account)
{
    m_storePtr = &m_storeSource();
    odb::Store &store = *m_storePtr;
    m_reason.clear();
    m_message = 0;
    // Run can be called without isRequired, so the policy is checked here too; an account that
    // needs no second factor passes without a dialog.
    if (!SecondFactorPolicy::Required(store, account.superuser, account.profileId))
        return Outcome::Passed;
    const SecondFactorSettings settings = SecondFactorPolicy::Read(store);
    if (!SecondFactor::IsEnrolled(store, account.userId))
        return enrol(account, settings);
    return checkCode(account, settings);
}

// The secret lives only in this function and the dialog until the person
// proves the app holds it; giving up stores nothing.
TTotpFactor::Outcome TTotpFactor::enrol(const Account &account, const SecondFactorSettings &settings)
{
    odb::Store &store = *m_storePtr;
    const QByteArray secret = Totp::GenerateSecret();
    const QString uri = Totp::KeyUri(settings.issuer, account.name, secret, settings.digits, settings.period);
    // The check holds secret and settings by reference, which works because the dialog is gone
    // before this function returns. It compares with the secret in memory, as nothing is stored
    // yet.
    auto dialog = std::make_unique<TEnrolment>(uri, Totp::Grouped(Totp::ToBase32(secret)),
        [&](const QString &code) { return SecondFactor::Matches(secret, code, settings); });
    {
        DialogScope<TEnrolment> scope(uEnrolment, dialog.get());
        if (dialog->exec() != QDialog::Accepted)
            return Outcome::Cancelled;
    }
    dialog.reset();
    QStringList codes;
    // codes is filled inside the write and shown after it, so no modal dialog runs while the write
    // is open.
    store.write([&] {
        SecondFactor::Enrol(store, account.userId, secret);
        codes = RecoveryCodes::Generate(store, account.userId);
        AuditTrail::Record(store, AuditTrail::Kind::SecondFactorEnrolled, QStringLiteral("at login"),
            account.name);
    });
    TRecoveryCodes shown(codes);
    DialogScope<TRecoveryCodes> scope(uRecoveryCodes, &shown);
    shown.exec();
    return Outcome::Passed;
}

TTotpFactor::Outcome TTotpFactor::checkCode(const Account &account, const SecondFactorSettings &settings)
{
    odb::Store &store = *m_storePtr;
    QString code;
    if (!askCode(account.name, code))
        return Outcome::Cancelled;
    // The form of the text alone picks the path: a recovery code that fails is refused here and is
    // not tried as a one-time code.
    if (RecoveryCodes::IsRecoveryCodeForm(code)) {
        bool used = false;
        int left = 0;
        store.write([&] {
            used = RecoveryCodes::Use(store, account.userId, code);
            // This return leaves only the lambda, so a wrong code is not recorded as used; the
            // flag carries the result to the test below.
            if (!used)
                return;
            left = RecoveryCodes::Remaining(store, account.userId);
            AuditTrail::Record(store, AuditTrail::Kind::RecoveryCodeUsed,
                QStringLiteral("%1 left").arg(left), account.name);
        });
        if (!used)
            return refuse("wrong recovery code", 40452);
        dialogs().messageBox(MessageKind::Information, Catalog::format(40475, QString::number(left)), MbOk);
        return Outcome::Passed;
    }
    switch (SecondFactor::Verify(store, account.userId, code, settings)) {
    case SecondFactor::Verdict::Accepted:
        return Outcome::Passed;
    case SecondFactor::Verdict::Replayed:
        return refuse("replayed code", 40453);
    case SecondFactor::Verdict::ClockOff:
        return refuse("code of a distant step", 40454);
    case SecondFactor::Verdict::Wrong:
        break;
    }
    return refuse("wrong code", 40452);
}

bool TTotpFactor::askCode(const QString &name, QString &code)
{
    // Both the source and the CodeSource it returns may be empty, and calling an empty
    // std::function throws, so each is tested; either one being empty leads to the built-in
    // prompt.
    const CodeSource host = m_askCode ? m_askCode() : CodeSource();
    if (host)
        return host(name, code);
    TCodePrompt prompt;
    DialogScope<TCodePrompt> scope(uCodePrompt, &prompt);
    if (prompt.exec() != QDialog::Accepted)
        return false;
    code = prompt.code();
    return true;
}

TTotpFactor::Outcome TTotpFactor::refuse(const char *reason, int message)
{
    m_reason = QLatin1String(reason);
    m_message = message;
    return Outcome::Refused;
}
