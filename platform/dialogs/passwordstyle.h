#ifndef OSTREL_DIALOGS_PASSWORDSTYLE_H
#define OSTREL_DIALOGS_PASSWORDSTYLE_H

#include <QProxyStyle>

class QLineEdit;

// Makes a password edit show "*" for every character, whatever the
// platform's own mask character is. Every masked edit of the system uses
// it, so all of them look alike.
class TPasswordStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

    // Masks edit, drawn in the application's style like every other box;
    // the style is owned by the edit. A style the style factory cannot make
    // again (a host's own style class) is left to the edit as it is, with
    // its own mask character.
    static void apply(QLineEdit *edit);
};

#endif
