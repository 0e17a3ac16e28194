/*
 * Builds a row of tool buttons from a constant table and turns clicks into moves or a deletion on
 * the table behind a data source. Clicks and btnClick() both end in run(), which fetches the table
 * anew, acts inside guarded() and then calls refresh(). The source's signals also lead to
 * refresh(), so the enabled states follow moves made elsewhere. Visibility is separate: m_visible
 * decides which buttons show, the table's position which are enabled.
 */
#include "platform/dbctrls/dbnavigator.h"

#include "platform/db/datasource.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>
#include <QToolButton>

namespace {
struct ButtonInfo {
    DBNavigator::NavigateButton which;
    const char *name;
    const char *text;    // shown only when the platform has no icon
    const char *hint;    // tool tip until setHint()
    const char *theme;   // freedesktop icon name
    QStyle::StandardPixmap fallback;
};
// A row's position here is also the button's index in m_buttons and its place from left to right,
// so the size 5 must match that array and the loops below.
const ButtonInfo kButtons[5] = {
    {DBNavigator::First, "btnFirst", "|<", "First", "go-first", QStyle::SP_MediaSkipBackward},
    {DBNavigator::Prior, "btnPrior", "<", "Prior", "go-previous", QStyle::SP_ArrowBack},
    {DBNavigator::Next, "btnNext", ">", "Next", "go-next", QStyle::SP_ArrowForward},
    {DBNavigator::Last, "btnLast", ">|", "Last", "go-last", QStyle::SP_MediaSkipForward},
    {DBNavigator::Delete, "btnDelete", "-", "Delete", "list-remove", QStyle::SP_TrashIcon},
};

// Turns a flag into an array index, e.g. Last (0x8) gives 3. The argument must be a single flag: a
// combination such as First | Next matches no row and yields 0, the First button.
int slot(DBNavigator::NavigateButton which)
{
    for (int i = 0; i < 5; ++i)
        if (kButtons[i].which == which)
            return i;
    return 0;
}
} // namespace

DBNavigator::DBNavigator(QWidget *parent)
    : QWidget(parent), m_question(QStringLiteral("Eliminar o registro?"))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 5; ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(kButtons[i].name));
        button->setText(QLatin1String(kButtons[i].text));
        button->setToolTip(QLatin1String(kButtons[i].hint));
        // The theme's media and go icons, or the style's own where the
        // platform has no icon theme.
        const QIcon icon = QIcon::fromTheme(QLatin1String(kButtons[i].theme),
                                            style()->standardIcon(kButtons[i].fallback));
        if (!icon.isNull()) {
            button->setIcon(icon);
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        button->setAutoRaise(true);
        // Without focus, a click leaves the keyboard focus in the control the user was working in.
        button->setFocusPolicy(Qt::NoFocus);
        // A copy per pass, so each lambda keeps its own flag after the loop has moved on.
        const NavigateButton which = kButtons[i].which;
        connect(button, &QToolButton::clicked, this, [this, which] { run(which); });
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    setVisibleButtons(m_visible);
}

void DBNavigator::setDataSource(odb::DataSource *source)
{
    // On the first call both connections are still empty, and disconnecting an empty connection
    // does nothing.
    disconnect(m_dataConn);
    disconnect(m_stateConn);
    m_source = source;
    if (source) {
        // A non-null field means that just one field changed, which does not alter the position,
        // so only a null field triggers a refresh.
        m_dataConn = connect(source, &odb::DataSource::dataChanged, this,
                             [this](odb::Field *field) { if (!field) refresh(); });
        m_stateConn = connect(source, &odb::DataSource::stateChanged, this,
                              &DBNavigator::refresh);
    }
    refresh();
}

void DBNavigator::setVisibleButtons(NavigateButtons buttons)
{
    m_visible = buttons;
    for (int i = 0; i < 5; ++i)
        m_buttons[i]->setVisible(buttons & kButtons[i].which);
}

void DBNavigator::setHint(NavigateButton which, const QString &hint)
{
    button(which)->setToolTip(hint);
    button(which)->setAccessibleName(hint);
}

QToolButton *DBNavigator::button(NavigateButton which) const
{
    return m_buttons[slot(which)];
}

void DBNavigator::btnClick(NavigateButton which)
{
    QToolButton *b = button(which);
    // Visibility is tested through m_visible rather than the widget, so this also works while the
    // window is not shown.
    if (b->isEnabled() && (m_visible & which))
        run(which);
}

void DBNavigator::refresh()
{
    odb::Table *t = m_source ? m_source->dataSet() : nullptr;
    const bool open = t && t->isOpen() && isEnabled();
    // These presets stand if isEmpty() fails inside guarded(), which leaves all the buttons
    // disabled.
    bool empty = true, atFirst = true, atLast = true;
    if (open) {
        guarded([&] {
            empty = t->isEmpty();
            atFirst = empty || !t->hasPrior();
            atLast = empty || !t->hasNext();
        });
    }
    button(First)->setEnabled(open && !atFirst);
    button(Prior)->setEnabled(open && !atFirst);
    button(Next)->setEnabled(open && !atLast);
    button(Last)->setEnabled(open && !atLast);
    button(Delete)->setEnabled(open && !empty);
}

void DBNavigator::run(NavigateButton which)
{
    odb::Table *t = m_source ? m_source->dataSet() : nullptr;
    if (!t || !t->isOpen())
        return;
    guarded([&] {
        switch (which) {
        case First: t->first(); break;
        case Prior: t->prior(); break;
        case Next: t->next(); break;
        case Last: t->last(); break;
        case Delete:
            // This return and the next leave just the lambda, so the refresh() after guarded()
            // still runs.
            if (t->isEmpty())
                return;
            if (dialogs().messageBox(MessageKind::Confirmation, m_question,
                                     MbYes | MbNo) != MbYes)
                return;
            t->remove();
            break;
        }
    });
    refresh();
}
