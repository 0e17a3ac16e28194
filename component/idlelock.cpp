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
#include <utility>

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
    // Nobody to lock the session for before the first login or once the
    // session has ended (the menu is closed then anyway).
    if (m_locked || m_minutes <= 0 || !m_owner->isLoggedIn())
        return false;
    if (m_lastInput.secsTo(SecurityClock::now()) < qint64(m_minutes) * 60)
        return false;
    Lock();
    return true;
}

// Every top-level window the host shows at the moment of locking: its
// main window, its other windows, non-modal dialogs, popups. A modal one is
// only disabled: hiding a dialog ends its exec() as if it were cancelled,
// and its caller would act on an answer nobody gave.
void TIdleLock::coverHost()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::Desktop)
            continue;
        if (window->isModal()) {
            if (window->isEnabled()) {
                window->setEnabled(false);
                m_disabled.append(window);
            }
        } else {
            window->hide();
            m_hidden.append(window);
        }
    }
}

// Windows the host closed or destroyed meanwhile stay as the host left them.
void TIdleLock::uncoverHost()
{
    for (const QPointer<QWidget> &window : std::as_const(m_hidden)) {
        if (window)
            window->show();
    }
    for (const QPointer<QWidget> &window : std::as_const(m_disabled)) {
        if (window)
            window->setEnabled(true);
    }
    m_hidden.clear();
    m_disabled.clear();
}

void TIdleLock::Lock()
{
    if (m_locked)
        return;
    m_locked = true;
    auto *form = qobject_cast<QWidget *>(m_owner->parent());
    // The dialog takes the place of the host's window.
    const QRect place = form && form->isVisible() ? form->geometry() : QRect();
    bool ended = false;
    {
        coverHost();
        struct Uncover {
            TIdleLock *lock;
            ~Uncover()
            {
                lock->m_locked = false;
                lock->uncoverHost();
            }
        } uncover{this};
        int refused = 0;
        for (;;) {
            const QString userName = m_owner->User() ? m_owner->User()->UserName : QString();
            TIdleLockDialog dialog(userName, form);
            if (place.isValid())
                dialog.setGeometry(place);
            m_dialog = &dialog;
            const int result = dialog.exec();
            m_dialog = nullptr;
            const QString password = dialog.Senha->text();
            bool unlocked = false;
            if (result == QDialog::Accepted) {
                unlocked = m_owner->checkIdlePassword(password);
                if (!unlocked) {
                    dialogs().messageBox(MessageKind::Warning, Catalog::text(40002), MbOk);
                    ended = ++refused >= MaxRefusals;
                }
            } else if (result == TIdleLockDialog::OtherUser) {
                unlocked = m_owner->Login();
            } else {
                ended = true; // cancelled: nobody lifted the lock
            }
            // A session that ended meanwhile (an administrator's end seen
            // by the session's watch) leaves nothing to unlock.
            if (unlocked || ended || !m_owner->isLoggedIn())
                break;
        }
    }
    m_lastInput = SecurityClock::now();
    // The host's windows are back before the session's end is told and the
    // login opens.
    if (ended)
        m_owner->endSessionByIdleLock();
}
