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

    // Masks edit; the style is owned by the edit.
    static void apply(QLineEdit *edit);
};

#endif
