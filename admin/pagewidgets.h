#ifndef OSTREL_ADMIN_PAGEWIDGETS_H
#define OSTREL_ADMIN_PAGEWIDGETS_H

#include <QLatin1String>
#include <QList>
#include <QStringList>
#include <QStyle>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace odb {
class DataSource;
}

class DBGrid;
class DBNavigator;

// The building blocks the administration window's pages share: each page
// lays itself out from these in its own file, beside its handlers.
//
// Layout texts are placeholders: activation replaces every one of them from
// the catalog.
namespace AdminWidgets {

// Sets widget's objectName to name and returns widget.
template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Binds a data-aware control to field of source and returns it.
template <typename Control>
Control *bound(Control *control, odb::DataSource *source, const char *field)
{
    control->setDataSource(source);
    control->setDataField(QLatin1String(field));
    return control;
}

// A framed page command button with an icon of the platform's theme
// (themeIcon, or the style's fallback where there is no theme) beside its
// caption. It takes no focus.
QToolButton *commandButton(QWidget *parent, const char *name, const char *themeIcon,
                           QStyle::StandardPixmap fallback);
// A row of page command buttons, left-aligned; destructive (if any) stands
// apart at the right end.
QHBoxLayout *commandBar(const QList<QToolButton *> &buttons, QToolButton *destructive = nullptr);
// A bold title line on the caption colour.
QLabel *titleBar(QWidget *parent, const char *name);
// A read-only grid over source showing fields, one row selected at a time.
DBGrid *grid(QWidget *parent, const char *name, odb::DataSource *source,
             const QStringList &fields);
// A field label whose mnemonic moves to buddy.
QLabel *label(QWidget *parent, const char *name, QWidget *buddy);
// Catalog text id as widget's tool tip and status tip.
void setHint(QWidget *widget, int id);
// The navigator's buttons named from the catalog.
void setNavigatorHints(DBNavigator *navigator);

} // namespace AdminWidgets

#endif
