/*
 * Builds a dialog that shows a key and ends as accepted only once m_check has accepted a typed
 * code. The constructor creates labels and buttons without captions, and setCaptions fills them
 * there and again at each show. OKBtnClick either accepts or warns and empties the field for
 * another try; the dialog itself sets no limit on tries.
 */
#include "component/enrolment.h"

#include "component/qrimage.h"
#include "platform/dialogs/dialogservice.h"
#include "texts/catalog.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

TEnrolment *uEnrolment = nullptr;

TEnrolment::TEnrolment(const QString &keyUri, const QString &groupedSecret, CodeCheck check,
    QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , m_check(std::move(check))
{
    setObjectName(QStringLiteral("Enrolment"));
    lblInstructions = new QLabel(this);
    lblInstructions->setObjectName(QStringLiteral("lblInstructions"));
    lblInstructions->setWordWrap(true);
    imgQr = new QLabel(this);
    imgQr->setObjectName(QStringLiteral("imgQr"));
    imgQr->setAlignment(Qt::AlignCenter);
    imgQr->setPixmap(QPixmap::fromImage(QrImage(keyUri, 4)));
    lblKey = new QLabel(this);
    lblKey->setObjectName(QStringLiteral("lblKey"));
    edtKey = new QLineEdit(groupedSecret, this);
    edtKey->setObjectName(QStringLiteral("edtKey"));
    edtKey->setReadOnly(true);
    edtKey->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The whole key stays in view: a person types it from the screen.
    edtKey->setMinimumWidth(edtKey->fontMetrics().horizontalAdvance(groupedSecret + QStringLiteral("  "))
                            + 2 * edtKey->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8);
    lblKey->setBuddy(edtKey);
    lblCode = new QLabel(this);
    lblCode->setObjectName(QStringLiteral("lblCode"));
    Codigo = new QLineEdit(this);
    Codigo->setObjectName(QStringLiteral("Codigo"));
    Codigo->setMaxLength(16);
    lblCode->setBuddy(Codigo);
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // Enter in Codigo presses OK, since a QLineEdit leaves that key to the dialog's default
    // button.
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // An auto-default button becomes the default while it has the focus; with that off, OK stays
    // the default even when Cancel is focused.
    CancelBtn->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInstructions);
    layout->addWidget(imgQr);
    layout->addWidget(lblKey);
    layout->addWidget(edtKey);
    layout->addWidget(lblCode);
    layout->addWidget(Codigo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    // The tab cycle starts at the code and reaches the read-only key last.
    setTabOrder(Codigo, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, edtKey);

    connect(OKBtn, &QPushButton::clicked, this, [this] { guarded([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setCaptions();
    Codigo->setFocus();
}

void TEnrolment::OKBtnClick()
{
    // m_check gets the text as typed, at most 16 characters; nothing is trimmed here, so spaces
    // are for the check to handle.
    if (m_check(Codigo->text())) {
        accept();
        return;
    }
    dialogs().messageBox(MessageKind::Warning, Catalog::text(40452), MbOk);
    Codigo->clear();
    Codigo->setFocus();
}

// Qt also sends a show event when a minimised window is restored, so this can run several times
// for one dialog: captions are read afresh and the focus returns to Codigo, but a half-typed code
// stays.
void TEnrolment::showEvent(QShowEvent *event)
{
    setCaptions();
    Codigo->setFocus(Qt::ActiveWindowFocusReason);
    QDialog::showEvent(event);
}

void TEnrolment::setCaptions()
{
    setWindowTitle(Catalog::text(40455));
    lblInstructions->setText(Catalog::text(40456));
    lblKey->setText(Catalog::text(40457));
    lblCode->setText(Catalog::text(40458));
    OKBtn->setText(Catalog::text(40099));
    CancelBtn->setText(Catalog::text(40100));
}
