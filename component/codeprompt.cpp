/*
 * Builds a fixed-size dialog around one input line and leaves its outcome to QDialog's accept and
 * reject. The caller reads the input through code() once the dialog is accepted. Captions come
 * from the catalogue at construction and again at each showing, so a reused dialog takes the texts
 * current at that moment.
 */
#include "component/codeprompt.h"

#include "texts/catalog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TCodePrompt *uCodePrompt = nullptr;

TCodePrompt::TCodePrompt(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CodePrompt"));
    lblCode = new QLabel(this);
    lblCode->setObjectName(QStringLiteral("lblCode"));
    Codigo = new QLineEdit(this);
    Codigo->setObjectName(QStringLiteral("Codigo"));
    // The limit counts the raw text, including blanks that code() trims later.
    Codigo->setMaxLength(32);
    // Codes are not secrets worth hiding once used, but nobody nearby needs
    // to read them either; autocompletion would keep them.
    Codigo->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    lblCode->setBuddy(Codigo);
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // An auto-default button would take Enter while it has the focus; with this off, Enter still
    // goes to OKBtn.
    CancelBtn->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblCode);
    layout->addWidget(Codigo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    // Accepts whatever was typed, even nothing, so code() can be empty after acceptance.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Needs the label and both buttons to exist already, since it writes to them directly.
    setCaptions();
    Codigo->setFocus();
}

QString TCodePrompt::code() const { return Codigo->text().trimmed(); }

void TCodePrompt::showEvent(QShowEvent *event)
{
    setCaptions();
    Codigo->setFocus(Qt::ActiveWindowFocusReason);
    QDialog::showEvent(event);
}

void TCodePrompt::setCaptions()
{
    setWindowTitle(Catalog::text(40450));
    lblCode->setText(Catalog::text(40451));
    OKBtn->setText(Catalog::text(40099));
    CancelBtn->setText(Catalog::text(40100));
}
