#include "component/idlelock.h"

#include "component/ostrel.h"
#include "platform/dialogs/dialogservice.h"
#include "store/securityclock.h"
#include "texts/catalog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TIdleLockDialog::TIdleLockDialog(const QString &userName, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TIdleLockDialog"));
    setWindowTitle(Catalog::text(40180));
    setModal(true);
    lblMessage = new QLabel(Catalog::format(40179, userName), this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    Senha = new QLineEdit(this);
    Senha->setObjectName(QStringLiteral("Senha"));
    Senha->setEchoMode(QLineEdit::Password);
    OKBtn = new QPushButton(Catalog::text(40163), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    OtherUserBtn = new QPushButton(Catalog::text(40181), this);
    OtherUserBtn->setObjectName(QStringLiteral("OtherUserBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(OtherUserBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(lblMessage);
    layout->addWidget(Senha);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(OtherUserBtn, &QPushButton::clicked, this, [this] { done(OtherUser); });
    Senha->setFocus(Qt::OtherFocusReason);
}

TIdleLock::TIdleLock(TOstrel *owner) : m_owner(owner), m_lastInput(SecurityClock::now())
{
    qApp->installEventFilter(this);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        try {
            CheckIdle();
        } catch (const std::exception &error) {
            dialogs().showException(error);
        }
    });
}

TIdleLock::~TIdleLock()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void TIdleLock::SetMinutes(int minutes)
{
    m_minutes = minutes;
    // Checked a few times per minute: the lock comes at most a quarter of
    // a minute late, and an idle host costs nothing noticeable.
    m_timer.start(15000);
}

bool TIdleLock::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (!m_locked)
            m_lastInput = SecurityClock::now();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool TIdleLock::CheckIdle()
{
    // Nobody to lock the session for before the first login.
    if (m_locked || m_minutes <= 0 || !m_owner->User() || m_owner->User()->UserName.isEmpty())
        return false;
    if (m_lastInput.secsTo(SecurityClock::now()) < qint64(m_minutes) * 60)
        return false;
    Lock();
    return true;
}

void TIdleLock::Lock()
{
    if (m_locked)
        return;
    m_locked = true;
    auto *form = qobject_cast<QWidget *>(m_owner->parent());
    for (;;) {
        const QString userName = m_owner->User() ? m_owner->User()->UserName : QString();
        TIdleLockDialog dialog(userName, form);
        // The dialog covers the host's window, so nothing of it shows.
        if (form && form->isVisible())
            dialog.setGeometry(form->geometry());
        m_dialog = &dialog;
        const int result = dialog.exec();
        m_dialog = nullptr;
        const QString password = dialog.Senha->text();
        bool unlocked = false;
        try {
            if (result == QDialog::Accepted) {
                unlocked = m_owner->checkIdlePassword(password);
                if (!unlocked)
                    dialogs().messageBox(MessageKind::Warning, Catalog::text(40002), MbOk);
            } else if (result == TIdleLockDialog::OtherUser) {
                unlocked = m_owner->Login();
            }
        } catch (...) {
            m_locked = false;
            throw;
        }
        if (unlocked)
            break;
    }
    m_locked = false;
    m_lastInput = SecurityClock::now();
}
