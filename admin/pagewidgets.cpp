/*
 * Builds preconfigured buttons, button rows, title lines, grids and labels, and hands each back
 * for the page to place. The widget builders take a parent and set the object name through
 * named(); buttons, labels and grid columns start out with the widget or field name as their text.
 * The two hint functions work on existing controls and take their texts from the catalog.
 */
#include "admin/pagewidgets.h"

#include "platform/dbctrls/dbgrid.h"
#include "platform/dbctrls/dbnavigator.h"
#include "texts/catalog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

namespace AdminWidgets {

QToolButton *commandButton(QWidget *parent, const char *name, const char *themeIcon,
                           QStyle::StandardPixmap fallback)
{
    auto *button = named(new QToolButton(parent), name);
    button->setText(QLatin1String(name));
    // Framed, so that it reads as a button and not as a label.
    button->setAutoRaise(false);
    // The style's icon is passed as the fallback, so it shows only when the theme has no icon of
    // that name.
    button->setIcon(QIcon::fromTheme(QLatin1String(themeIcon),
                                     button->style()->standardIcon(fallback)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Page buttons take no focus, so pressing one never makes the focused
    // field lose it (and never runs a page's leave step).
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QHBoxLayout *commandBar(const QList<QToolButton *> &buttons, QToolButton *destructive)
{
    // The row has no parent yet; the page takes it over by adding it to a layout of its own.
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    for (QToolButton *button : buttons)
        row->addWidget(button);
    // The stretch takes the spare width: the buttons stay left, and a destructive one added after
    // it ends up at the right edge.
    row->addStretch(1);
    if (destructive)
        row->addWidget(destructive);
    return row;
}

QLabel *titleBar(QWidget *parent, const char *name)
{
    // Bold text on the caption colour, left-aligned.
    auto *bar = named(new QLabel(parent), name);
    QFont font = bar->font();
    font.setBold(true);
    bar->setFont(font);
    // A plain label leaves its background unpainted; without this the Window colour set below
    // would not show.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    // setColor without a group covers every colour group, so the bar keeps the active colours
    // while its window is inactive.
    palette.setColor(QPalette::Window, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::WindowText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    bar->setPalette(palette);
    bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar->setMargin(3);
    return bar;
}

DBGrid *grid(QWidget *parent, const char *name, odb::DataSource *source,
             const QStringList &fields)
{
    auto *grid = named(new DBGrid(parent), name);
    grid->setDataSource(source);
    for (const QString &field : fields)
        grid->addColumn(field, field);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

QLabel *label(QWidget *parent, const char *name, QWidget *buddy)
{
    auto *text = named(new QLabel(QLatin1String(name), parent), name);
    text->setBuddy(buddy);
    return text;
}

void setHint(QWidget *widget, int id)
{
    widget->setToolTip(Catalog::text(id));
    widget->setStatusTip(Catalog::text(id));
}

void setNavigatorHints(DBNavigator *navigator)
{
    navigator->setHint(DBNavigator::First, Catalog::text(40132));
    navigator->setHint(DBNavigator::Prior, Catalog::text(40133));
    navigator->setHint(DBNavigator::Next, Catalog::text(40134));
    navigator->setHint(DBNavigator::Last, Catalog::text(40135));
    navigator->setHint(DBNavigator::Delete, Catalog::text(40136));
}

} // namespace AdminWidgets
