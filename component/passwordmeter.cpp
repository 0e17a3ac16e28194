/*
 * Turns a candidate password into a bar position and a word of strength. showStrength passes the
 * text to the evaluator its owner has set, maps the verdict through barValue and writes the
 * outcome into the two child widgets. The result is kept nowhere else: word() and value() read it
 * back from those widgets.
 */
#include "component/passwordmeter.h"

#include "component/passwordrules.h"
#include "texts/catalog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace {

// The bar fills by thirds, each level moving with the score inside its own.
int barValue(const PasswordCheck::Result &result, int length)
{
    // Weak goes by length, not score: 4 characters give 12, and 10 or more stay at 30. Integer
    // division drops fractions, so a Strong score of 75 gives 67 + 16 = 83.
    switch (result.strength()) {
    case PasswordCheck::Strength::Weak:
        return qBound(5, length * 3, 30);
    case PasswordCheck::Strength::Fair:
        return 34 + result.score * 32 / 50;
    case PasswordCheck::Strength::Strong:
        return qMin(100, 67 + (result.score - 50) * 33 / 50);
    }
    return 0;
}

} // namespace

TPasswordMeter::TPasswordMeter(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PasswordMeter"));
    pbStrength = new QProgressBar(this);
    pbStrength->setObjectName(QStringLiteral("pbStrength"));
    pbStrength->setRange(0, 100);
    pbStrength->setValue(0);
    pbStrength->setTextVisible(false);
    pbStrength->setMaximumHeight(8);
    lblStrength = new QLabel(this);
    lblStrength->setObjectName(QStringLiteral("lblStrength"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pbStrength, 1);
    layout->addWidget(lblStrength);
    // Comes last because it writes to both children; an empty text returns before the evaluator,
    // still unset here, is consulted.
    showStrength(QString());
}

void TPasswordMeter::showStrength(const QString &password)
{
    if (password.isEmpty()) {
        pbStrength->setValue(0);
        lblStrength->clear();
        pbStrength->setAccessibleName(Catalog::format(40426, QString()).trimmed());
        return;
    }
    const PasswordCheck::Result result =
        m_evaluator ? m_evaluator(password) : PasswordCheck::Result{PasswordCheck::Refusal::TooSimple, 0};
    const QString text = PasswordRules::StrengthText(result.strength());
    pbStrength->setValue(barValue(result, int(password.size())));
    lblStrength->setText(text);
    pbStrength->setAccessibleName(Catalog::format(40426, text));
}

QString TPasswordMeter::word() const
{
    return lblStrength->text();
}

int TPasswordMeter::value() const
{
    return pbStrength->value();
}
