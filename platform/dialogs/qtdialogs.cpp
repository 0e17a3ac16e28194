#include "platform/dialogs/qtdialogs.h"

#include "platform/dialogs/defaultbutton.h"

#include "platform/exception.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap {
    MessageButton ours;
    QMessageBox::StandardButton qt;
};

// In the order the buttons appear.
const ButtonMap buttonMap[] = {
    {MbYes, QMessageBox::Yes},
    {MbOk, QMessageBox::Ok},
    {MbNo, QMessageBox::No},
    {MbCancel, QMessageBox::Cancel},
};

QWidget *parentWindow()
{
    return QApplication::activeWindow();
}

} // namespace

MessageButton QtDialogs::messageBox(MessageKind kind, const QString &text,
                                    MessageButtons buttons)
{
    if (buttons == 0)
        buttons = MbOk;
    QMessageBox box(iconOf(kind), QApplication::applicationDisplayName(), text,
                    QMessageBox::NoButton, parentWindow());
    const MessageButton preferred = defaultButton(kind, buttons);
    for (const ButtonMap &map : buttonMap) {
        if (!(buttons & map.ours))
            continue;
        box.addButton(map.qt);
        if (map.ours == preferred)
            box.setDefaultButton(map.qt);
    }
    const int pressed = box.exec();
    for (const ButtonMap &map : buttonMap) {
        if (pressed == map.qt)
            return map.ours;
    }
    // Closed without a button (Escape on a box without Cancel or No): the
    // most cautious answer the box offers.
    if (buttons & MbCancel)
        return MbCancel;
    if (buttons & MbNo)
        return MbNo;
    return MbOk;
}

bool QtDialogs::inputBox(const QString &caption, const QString &prompt,
                         QString &value, bool masked)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(
        parentWindow(), caption, prompt,
        masked ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (ok)
        value = answer;
    return ok;
}

bool QtDialogs::selectDirectory(const QString &caption, QString &directory)
{
    const QString chosen =
        QFileDialog::getExistingDirectory(parentWindow(), caption, directory);
    if (chosen.isEmpty())
        return false;
    directory = chosen;
    return true;
}

QString QtDialogs::exceptionText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

void QtDialogs::showException(const std::exception &error)
{
    if (dynamic_cast<const EAbort *>(&error))
        return;
    messageBox(MessageKind::Error, exceptionText(error), MbOk);
}

void QtDialogs::setBusy(bool busy)
{
    // Nested guards share one override cursor; an unmatched "off" is ignored
    // so the cursor stack of the application never underflows.
    if (busy) {
        if (m_busyDepth++ == 0 && qApp)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busyDepth > 0) {
        if (--m_busyDepth == 0 && qApp)
            QApplication::restoreOverrideCursor();
    }
}
