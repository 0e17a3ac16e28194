#include "platform/dialogs/qtdialogs.h"

#include "platform/dialogs/passwordstyle.h"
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

// A modal box; detail, when given, sits behind the box's "Show Details".
MessageButton showBox(MessageKind kind, const QString &text, MessageButtons buttons,
                      const QString &detail)
{
    if (buttons == 0)
        buttons = MbOk;
    QMessageBox box(iconOf(kind), QApplication::applicationDisplayName(), text,
                    QMessageBox::NoButton, parentWindow());
    if (!detail.isEmpty())
        box.setDetailedText(detail);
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

} // namespace

MessageButton QtDialogs::messageBox(MessageKind kind, const QString &text,
                                    MessageButtons buttons)
{
    return showBox(kind, text, buttons, QString());
}

bool QtDialogs::inputBox(const QString &caption, const QString &prompt,
                         QString &value, bool masked)
{
    QInputDialog box(parentWindow());
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(value);
    if (masked) {
        box.setTextEchoMode(QLineEdit::Password);
        // The same "*" as every other password edit of the system.
        if (auto *edit = box.findChild<QLineEdit *>())
            TPasswordStyle::apply(edit);
    }
    if (box.exec() != QDialog::Accepted)
        return false;
    value = box.textValue();
    return true;
}

bool QtDialogs::selectDirectory(const QString &caption, QString &directory)
{
    // Only a folder that exists can be chosen: the read-only model offers
    // no "Create New Folder", rename or delete.
    QFileDialog picker(parentWindow(), caption, directory);
    picker.setFileMode(QFileDialog::Directory);
    picker.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly
                      | QFileDialog::DontUseNativeDialog);
    if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty())
        return false;
    directory = picker.selectedFiles().constFirst();
    return true;
}

QString QtDialogs::exceptionText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

QString QtDialogs::exceptionDetail(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->detail();
    return QString();
}

void QtDialogs::showException(const std::exception &error)
{
    if (dynamic_cast<const EAbort *>(&error))
        return;
    showBox(MessageKind::Error, exceptionText(error), MbOk, exceptionDetail(error));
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
