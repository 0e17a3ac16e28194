#include "admin/accesstree.h"

#include "admin/lampimages.h"
#include "admin/menuname.h"
#include "texts/catalog.h"

#include <QApplication>
#include <QKeyEvent>

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidgetItemIterator>

namespace {

// The state lives in its own role so that it can be read without
// comparing icons; the icon follows it.
constexpr int kStateRole = Qt::UserRole + 1;
constexpr int kMenuNameRole = Qt::UserRole;

QPoint eventPos(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->position().toPoint();
#else
    return event->pos();
#endif
}

} // namespace

TAccessTree::TAccessTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    // A double click toggles a node once (its first press does); it must
    // not also fold the branch.
    setExpandsOnDoubleClick(false);
}

QTreeWidgetItem *TAccessTree::addNode(QTreeWidgetItem *parent, const QString &text,
                                      const QString &menuName, int state)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    node->setText(0, text);
    if (!menuName.isNull())
        node->setData(0, kMenuNameRole, QVariant::fromValue(TMenuName{menuName}));
    node->setData(0, kStateRole, -1);
    setState(node, state);
    return node;
}

int TAccessTree::state(const QTreeWidgetItem *node)
{
    return node ? node->data(0, kStateRole).toInt() : Neutral;
}

void TAccessTree::setState(QTreeWidgetItem *node, int state)
{
    if (!node || node->data(0, kStateRole).toInt() == state)
        return;
    node->setData(0, kStateRole, state);
    node->setToolTip(0, stateHint(state));
    if (m_images)
        node->setIcon(0, m_images->icon(state));
}

QString TAccessTree::stateHint(int state)
{
    switch (state) {
    case Authorized:
        return Catalog::text(40126);
    case NotAuthorized:
        return Catalog::text(40127);
    default:
        return Catalog::text(40128);
    }
}

void TAccessTree::refreshHints()
{
    for (QTreeWidgetItem *node : nodes())
        node->setToolTip(0, stateHint(state(node)));
}

QString TAccessTree::menuName(const QTreeWidgetItem *node)
{
    if (!hasMenuName(node))
        return QString();
    return node->data(0, kMenuNameRole).value<TMenuName>().Name;
}

bool TAccessTree::hasMenuName(const QTreeWidgetItem *node)
{
    return node && node->data(0, kMenuNameRole).canConvert<TMenuName>();
}

QList<QTreeWidgetItem *> TAccessTree::nodes() const
{
    QList<QTreeWidgetItem *> result;
    for (QTreeWidgetItemIterator it(const_cast<TAccessTree *>(this)); *it; ++it)
        result.append(*it);
    return result;
}

QRect TAccessTree::imageAndTextRect(const QTreeWidgetItem *node) const
{
    const QModelIndex index = indexFromItem(node);
    if (!index.isValid())
        return QRect();
    // visualRect leaves out the indentation and the expand button; within
    // it the style places the image and then the text, which is only as
    // wide as its characters.
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.rect = visualRect(index);
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = iconSize();
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.text = node->text(0);
    option.icon = node->icon(0);
    const QRect image = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
    QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    text.setWidth(qMin(text.width(), option.fontMetrics.horizontalAdvance(option.text) + 2 * margin));
    return image.united(text).intersected(option.rect);
}

bool TAccessTree::isOnImageOrText(const QPoint &pos) const
{
    const QTreeWidgetItem *node = itemAt(pos);
    return node && imageAndTextRect(node).contains(pos);
}

QString TAccessTree::toText() const
{
    QString text;
    for (const QTreeWidgetItem *node : nodes()) {
        int depth = 0;
        for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent())
            ++depth;
        text += QString(2 * depth, QLatin1Char(' ')) + QString::number(state(node))
            + QLatin1Char(' ') + node->text(0) + QLatin1Char('\n');
    }
    return text;
}

void TAccessTree::mousePressEvent(QMouseEvent *event)
{
    // A double click arrives as a press followed by a second press (or a
    // double-click event that the view turns into one) within the
    // platform's double-click time and distance. Only the first counts, so
    // a double click toggles a node once, not twice.
    const QPoint pos = eventPos(event);
    const bool second = m_hasLastPress
        && event->timestamp() - m_lastPressTime
            < ulong(QApplication::doubleClickInterval())
        && (pos - m_lastPressPos).manhattanLength() <= QApplication::startDragDistance();
    m_hasLastPress = !second;
    m_lastPressTime = event->timestamp();
    m_lastPressPos = pos;
    // The tree selects the node under the pointer first; the press handler
    // then acts on the selected node.
    QTreeWidget::mousePressEvent(event);
    if (!second)
        emit mousePressed(event->button(), event->modifiers(), pos);
}

void TAccessTree::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (QTreeWidgetItem *node = currentItem())
            emit togglePressed(node);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
