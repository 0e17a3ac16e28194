#include "admin/accesstree.h"

#include "admin/lampimages.h"
#include "admin/menuname.h"
#include "texts/catalog.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QStyledItemDelegate>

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

// The lamps are the picture of a node's state: the check state that
// assistive tools read is never drawn as a check box, and no click or key
// reaching the delegate changes it.
class TLampDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
    }
    bool editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &,
                     const QModelIndex &) override
    {
        return false;
    }
};

} // namespace

// A node of the tree. Its tool tip can be taken over by another object
// (see takeOverTips): the tip is then asked for when read, not stored, so
// taking over the tips of a large tree costs nothing until one is shown.
// The menu name and the state are kept beside the item's roles too, so
// that the page's passes over every node read plain members.
class TAccessNode : public QTreeWidgetItem
{
public:
    // The item type that tells a node of this class (cheaper to ask than a
    // dynamic cast, and the page asks for every node several times).
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;

    explicit TAccessNode(QTreeWidget *tree) : QTreeWidgetItem(tree, NodeType) {}
    explicit TAccessNode(QTreeWidgetItem *parent) : QTreeWidgetItem(parent, NodeType) {}

    static TAccessNode *of(QTreeWidgetItem *node)
    {
        return node && node->type() == NodeType ? static_cast<TAccessNode *>(node) : nullptr;
    }
    static const TAccessNode *of(const QTreeWidgetItem *node)
    {
        return node && node->type() == NodeType ? static_cast<const TAccessNode *>(node) : nullptr;
    }

    QVariant data(int column, int role) const override
    {
        if (column == 0 && role == Qt::CheckStateRole)
            return checkState();
        // Assistive tools read the tip (the reason for the state, or the
        // state's name when there is none) as the node's description.
        if (column == 0 && role == Qt::AccessibleDescriptionRole) {
            const QString tip = data(0, Qt::ToolTipRole).toString();
            return tip.isEmpty() ? TAccessTree::stateHint(m_state) : tip;
        }
        if (m_tipTaken && column == 0 && role == Qt::ToolTipRole) {
            const auto *tree = static_cast<const TAccessTree *>(treeWidget());
            if (tree && tree->m_tipSource)
                return tree->m_tipSource(this);
        }
        return QTreeWidgetItem::data(column, role);
    }
    // The check state is the node's state, told to assistive tools as a
    // check box's is; only the page's toggle changes it.
    void setData(int column, int role, const QVariant &value) override
    {
        if (role != Qt::CheckStateRole)
            QTreeWidgetItem::setData(column, role, value);
    }

    // A neutral node (the root, an item without a rights row) is neither
    // checked nor unchecked: item views tell assistive tools no partly
    // checked state, so it is told as not checkable, its description
    // naming the state.
    QVariant checkState() const
    {
        switch (m_state) {
        case TAccessTree::Authorized:
            return int(Qt::Checked);
        case TAccessTree::NotAuthorized:
            return int(Qt::Unchecked);
        default:
            return QVariant();
        }
    }

    bool m_tipTaken = false;
    bool m_bold = false;
    bool m_hasMenuName = false;
    QString m_menuName;
    int m_state = -1;
};

namespace {

void setTipTaken(QTreeWidgetItem *node, bool taken)
{
    if (TAccessNode *accessNode = TAccessNode::of(node))
        accessNode->m_tipTaken = taken;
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
    setItemDelegate(new TLampDelegate(this));
    // A double click toggles a node once (its first press does); it must
    // not also fold the branch.
    setExpandsOnDoubleClick(false);
    // The page walks every node several times per owner shown; the list is
    // made again only when nodes come or go.
    const auto forget = [this] { m_nodesKnown = false; };
    connect(model(), &QAbstractItemModel::rowsInserted, this, forget);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, forget);
    connect(model(), &QAbstractItemModel::rowsMoved, this, forget);
    connect(model(), &QAbstractItemModel::modelReset, this, forget);
    connect(model(), &QAbstractItemModel::layoutChanged, this, forget);
}

QTreeWidgetItem *TAccessTree::addNode(QTreeWidgetItem *parent, const QString &text,
                                      const QString &menuName, int state)
{
    auto *node = parent ? new TAccessNode(parent) : new TAccessNode(this);
    node->setText(0, text);
    // Checkable to assistive tools: they read the state as checked,
    // unchecked or partially checked.
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    if (!menuName.isNull()) {
        node->setData(0, kMenuNameRole, QVariant::fromValue(TMenuName{menuName}));
        node->m_hasMenuName = true;
        node->m_menuName = menuName;
    }
    node->setData(0, kStateRole, -1);
    setState(node, state);
    return node;
}

int TAccessTree::state(const QTreeWidgetItem *node)
{
    if (const TAccessNode *accessNode = TAccessNode::of(node))
        return accessNode->m_state;
    return node ? node->data(0, kStateRole).toInt() : Neutral;
}

void TAccessTree::setState(QTreeWidgetItem *node, int state)
{
    if (!node || TAccessTree::state(node) == state)
        return;
    node->setData(0, kStateRole, state);
    if (TAccessNode *accessNode = TAccessNode::of(node))
        accessNode->m_state = state;
    setTipTaken(node, false);
    node->setToolTip(0, stateHint(state));
    if (m_images)
        node->setIcon(0, m_images->icon(state));
    announceState(node);
}

void TAccessTree::announceState(QTreeWidgetItem *node)
{
#if QT_CONFIG(accessibility)
    if (!QAccessible::isActive() || !node->treeWidget() || !isVisible())
        return;
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface *table = view ? view->tableInterface() : nullptr;
    if (!table)
        return;
    // The accessible tree counts the rows as shown: the node's row among
    // the expanded nodes (a node inside a folded branch is not shown).
    const QModelIndex target = indexFromItem(node);
    int row = 0;
    QModelIndex index = model()->index(0, 0);
    for (; index.isValid() && index != target; index = indexBelow(index))
        ++row;
    if (!index.isValid())
        return;
    if (QAccessibleInterface *cell = table->cellAt(row, 0)) {
        QAccessible::State changed;
        changed.checked = true;
        changed.checkStateMixed = true;
        QAccessibleStateChangeEvent event(cell, changed);
        QAccessible::updateAccessibility(&event);
    }
#else
    Q_UNUSED(node);
#endif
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
    for (QTreeWidgetItem *node : nodes()) {
        setTipTaken(node, false);
        node->setToolTip(0, stateHint(state(node)));
    }
}

bool TAccessTree::isBold(const QTreeWidgetItem *node)
{
    if (const TAccessNode *accessNode = TAccessNode::of(node))
        return accessNode->m_bold;
    return node && node->font(0).bold();
}

void TAccessTree::setBold(QTreeWidgetItem *node, bool bold)
{
    if (!node || isBold(node) == bold)
        return;
    QFont font = node->font(0);
    font.setBold(bold);
    node->setFont(0, font);
    if (TAccessNode *accessNode = TAccessNode::of(node))
        accessNode->m_bold = bold;
}

void TAccessTree::takeOverTips(TipSource source)
{
    m_tipSource = std::move(source);
    for (QTreeWidgetItem *node : nodes())
        setTipTaken(node, true);
}

QString TAccessTree::menuName(const QTreeWidgetItem *node)
{
    if (const TAccessNode *accessNode = TAccessNode::of(node))
        return accessNode->m_menuName;
    if (!hasMenuName(node))
        return QString();
    return node->data(0, kMenuNameRole).value<TMenuName>().Name;
}

bool TAccessTree::hasMenuName(const QTreeWidgetItem *node)
{
    if (const TAccessNode *accessNode = TAccessNode::of(node))
        return accessNode->m_hasMenuName;
    return node && node->data(0, kMenuNameRole).canConvert<TMenuName>();
}

QList<QTreeWidgetItem *> TAccessTree::nodes() const
{
    if (m_nodesKnown)
        return m_nodes;
    m_nodes.clear();
    for (QTreeWidgetItemIterator it(const_cast<TAccessTree *>(this)); *it; ++it)
        m_nodes.append(*it);
    m_nodesKnown = true;
    return m_nodes;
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
