#include "platform/dialogs/passwordstyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleFactory>

namespace {

// The key the style factory knows style by (empty for a style it did not
// make).
QString styleKey(const QStyle *style)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 1, 0)
    return style->name();
#else
    return style->objectName();
#endif
}

} // namespace

int TPasswordStyle::styleHint(StyleHint hint, const QStyleOption *option,
                              const QWidget *widget, QStyleHintReturn *returnData) const
{
    if (hint == SH_LineEdit_PasswordCharacter)
        return '*';
    if (hint == SH_LineEdit_PasswordMaskDelay)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void TPasswordStyle::apply(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // A proxy owns its base, so the application's style cannot be the base
    // itself: a fresh instance of the same style is. Without a base the
    // proxy would draw in the desktop's default style, not in the one the
    // host chose for every other box.
    QStyle *base = QStyleFactory::create(styleKey(QApplication::style()));
    if (!base)
        return;  // a host's own style class: the edit keeps it, and its mask
    auto *style = new TPasswordStyle(base);
    style->setParent(edit);
    edit->setStyle(style);
}
