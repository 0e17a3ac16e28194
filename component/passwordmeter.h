#ifndef OSTREL_COMPONENT_PASSWORDMETER_H
#define OSTREL_COMPONENT_PASSWORDMETER_H

#include "store/passwordcheck.h"

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

// The strength meter under a new-password box: a bar and a word ("Fraca",
// "Razoável", "Forte") from the policy's verdict and the quality library's
// score. It never shows the password; the word is text, and the bar's
// accessible name says it too, so colour is never the only sign.
class TPasswordMeter : public QWidget
{
    Q_OBJECT
public:
    using Evaluator = std::function<PasswordCheck::Result(const QString &password)>;

    explicit TPasswordMeter(QWidget *parent = nullptr);

    // How a password is judged; without one every password reads as weak.
    void setEvaluator(Evaluator evaluator) { m_evaluator = std::move(evaluator); }
    // Shows the strength of password; an empty one shows nothing.
    void showStrength(const QString &password);
    // The word shown ("" for an empty password).
    QString word() const;
    // The bar's value, 0-100.
    int value() const;

    QProgressBar *pbStrength;
    QLabel *lblStrength;

private:
    Evaluator m_evaluator;
};

#endif
