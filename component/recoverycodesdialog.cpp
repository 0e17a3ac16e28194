/*
 * Lays out the codes in a read-only text box above copy, save and close buttons, whose captions
 * come from the catalog. Copying and saving both start from m_codes, never from the text box. A
 * save runs from the file-name prompt to SaveTo, which shows nothing itself and leaves
 * SaveBtnClick to turn a false result into a message box.
 */
#include "component/recoverycodesdialog.h"

#include "platform/dialogs/dialogservice.h"
#include "texts/catalog.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

TRecoveryCodes *uRecoveryCodes = nullptr;

TRecoveryCodes::TRecoveryCodes(const QStringList &codes, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , m_codes(codes)
{
    setObjectName(QStringLiteral("RecoveryCodes"));
    lblNotice = new QLabel(this);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setWordWrap(true);
    memCodes = new QPlainTextEdit(codes.join(QLatin1Char('\n')), this);
    memCodes->setObjectName(QStringLiteral("memCodes"));
    memCodes->setReadOnly(true);
    memCodes->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    CopyBtn = new QPushButton(this);
    CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
    // Push buttons in a dialog are auto-default, so a focused one would take the Enter key.
    // Turning that off here and on SaveBtn leaves Enter to CloseBtn.
    CopyBtn->setAutoDefault(false);
    SaveBtn = new QPushButton(this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setAutoDefault(false);
    CloseBtn = new QPushButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblNotice);
    layout->addWidget(memCodes);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CopyBtn);
    buttons->addWidget(SaveBtn);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);

    connect(CopyBtn, &QPushButton::clicked, this, [this] { guarded([this] { CopyBtnClick(); }); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { guarded([this] { SaveBtnClick(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    setCaptions();
}

void TRecoveryCodes::CopyBtnClick()
{
    QGuiApplication::clipboard()->setText(m_codes.join(QLatin1Char('\n')));
}

void TRecoveryCodes::SaveBtnClick()
{
    const QString path = QFileDialog::getSaveFileName(this, Catalog::text(40459),
        QStringLiteral("codigos-recuperacao.txt"), QStringLiteral("Texto (*.txt)"));
    // A cancelled prompt returns an empty path and ends the save without a message.
    if (path.isEmpty())
        return;
    if (!SaveTo(path))
        dialogs().messageBox(MessageKind::Error, Catalog::format(40463, path), MbOk);
}

// QSaveFile writes to a temporary file and replaces path only in commit, so an early return leaves
// a file already there as it was.
bool TRecoveryCodes::SaveTo(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // The last line is ended too: codes A and B give "A\nB\n", and an empty list gives a single
    // line break.
    const QByteArray text = (m_codes.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (file.write(text) != text.size())
        return false;
    return file.commit();
}

void TRecoveryCodes::setCaptions()
{
    setWindowTitle(Catalog::text(40459));
    lblNotice->setText(Catalog::text(40460));
    CopyBtn->setText(Catalog::text(40461));
    SaveBtn->setText(Catalog::text(40462));
    CloseBtn->setText(Catalog::text(40476));
}
