#include "admin/hiddentext.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

const char *const kHiddenTextProperty = "ostrelHiddenText";

// An edit as assistive tools see it, named like any other control, with no
// value and no text interface.
class THiddenTextAccessible : public QAccessibleWidget
{
public:
    explicit THiddenTextAccessible(QWidget *field)
        : QAccessibleWidget(field, QAccessible::EditableText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *hiddenTextFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && widget->property(kHiddenTextProperty).toBool())
        return new THiddenTextAccessible(widget);
    return nullptr;
}

} // namespace

namespace HiddenText {

void hide(QWidget *field)
{
    static const bool installed = [] {
        QAccessible::installFactory(hiddenTextFactory);
        return true;
    }();
    Q_UNUSED(installed);
    field->setProperty(kHiddenTextProperty, true);
    // An interface Qt made for the field before (the field's construction
    // may have asked for one) goes, so the next one asked for is ours.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(field)) {
        if (!dynamic_cast<THiddenTextAccessible *>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace HiddenText
