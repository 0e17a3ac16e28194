#include "component/secondfactorstep.h"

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
    Dialog *&global;
    explicit DialogScope(Dialog *&g, Dialog *dialog) : global(g) { global = dialog; }
    ~DialogScope() { global = nullptr; }
};

} // namespace

TSecondFactorStep::TSecondFactorStep(odb::Store &store, CodeSource askCode)
    : m_store(store), m_askCode(std::move(askCode))
{
}

TSecondFactorStep::Outcome TSecondFactorStep::Run(const Account &account)
{
    m_reason.clear();
    m_message = 0;
    if (!SecondFactorPolicy::Required(m_store, account.superuser, account.profileId))
        return Outcome::Passed;
    const SecondFactorSettings settings = SecondFactorPolicy::Read(m_store);
    if (!SecondFactor::IsEnrolled(m_store, account.userId))
        return enrol(account, settings);
    return verify(account, settings);
}

// The secret lives only in this function and the dialog until the person
// proves the app holds it; giving up stores nothing.
TSecondFactorStep::Outcome TSecondFactorStep::enrol(const Account &account, const SecondFactorSettings &settings)
{
    const QByteArray secret = Totp::GenerateSecret();
    const QString uri = Totp::KeyUri(settings.issuer, account.name, secret, settings.digits, settings.period);
    auto dialog = std::make_unique<TEnrolment>(uri, Totp::Grouped(Totp::ToBase32(secret)),
        [&](const QString &code) { return SecondFactor::Matches(secret, code, settings); });
    {
        DialogScope<TEnrolment> scope(uEnrolment, dialog.get());
        if (dialog->exec() != QDialog::Accepted)
            return Outcome::Cancelled;
    }
    dialog.reset();
    QStringList codes;
    m_store.write([&] {
        SecondFactor::Enrol(m_store, account.userId, secret);
        codes = RecoveryCodes::Generate(m_store, account.userId);
        AuditTrail::Record(m_store, AuditTrail::Kind::SecondFactorEnrolled, QStringLiteral("at login"),
            account.name);
    });
    TRecoveryCodes shown(codes);
    DialogScope<TRecoveryCodes> scope(uRecoveryCodes, &shown);
    shown.exec();
    return Outcome::Passed;
}

TSecondFactorStep::Outcome TSecondFactorStep::verify(const Account &account, const SecondFactorSettings &settings)
{
    QString code;
    if (!askCode(account.name, code))
        return Outcome::Cancelled;
    if (RecoveryCodes::IsRecoveryCodeForm(code)) {
        bool used = false;
        int left = 0;
        m_store.write([&] {
            used = RecoveryCodes::Use(m_store, account.userId, code);
            if (!used)
                return;
            left = RecoveryCodes::Remaining(m_store, account.userId);
            AuditTrail::Record(m_store, AuditTrail::Kind::RecoveryCodeUsed,
                QStringLiteral("%1 left").arg(left), account.name);
        });
        if (!used)
            return refuse("wrong recovery code", 40452);
        dialogs().messageBox(MessageKind::Information, Catalog::format(40475, QString::number(left)), MbOk);
        return Outcome::Passed;
    }
    switch (SecondFactor::Verify(m_store, account.userId, code, settings)) {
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

bool TSecondFactorStep::askCode(const QString &name, QString &code)
{
    if (m_askCode)
        return m_askCode(name, code);
    TCodePrompt prompt;
    DialogScope<TCodePrompt> scope(uCodePrompt, &prompt);
    if (prompt.exec() != QDialog::Accepted)
        return false;
    code = prompt.code();
    return true;
}

TSecondFactorStep::Outcome TSecondFactorStep::refuse(const char *reason, int message)
{
    m_reason = QLatin1String(reason);
    m_message = message;
    return Outcome::Refused;
}
