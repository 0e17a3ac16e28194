#ifndef OSTREL_ADMIN_ACCESSTREE_H
#define OSTREL_ADMIN_ACCESSTREE_H

#include <QList>
#include <QTreeWidget>
#include <functional>

class TLampImages;

// The access tree: a mirror of the enabled and visible part of the host's
// menu. Each node shows a lamp for its state (0 neutral, 1 authorized,
// 2 not authorized) and carries the component name of its menu item
// (TMenuName). To assistive tools each node is a checkable item: checked
// (authorized), unchecked (not authorized) or partially checked (neutral),
// described by its tool tip; no check box is drawn. Node labels cannot be
// edited. A mouse press is reported by
// mousePressed() after the tree has selected the node under the pointer.
class TAccessTree : public QTreeWidget
{
    Q_OBJECT
public:
    enum State { Neutral = 0, Authorized = 1, NotAuthorized = 2 };

    explicit TAccessTree(QWidget *parent = nullptr);

    void setImages(TLampImages *images) { m_images = images; }
    TLampImages *images() const { return m_images; }

    // Adds a node under parent (at the top level when parent is nullptr).
    // An empty menuName makes a node without data (the root).
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text,
                             const QString &menuName, int state);

    // The node's state: its image index (and selected-image index).
    static int state(const QTreeWidgetItem *node);
    void setState(QTreeWidgetItem *node, int state);
    // The TMenuName data of the node; empty for a node without data.
    static QString menuName(const QTreeWidgetItem *node);
    static bool hasMenuName(const QTreeWidgetItem *node);

    // Every node in pre-order (a node, its subtree, then its next sibling;
    // top-level nodes in the order added). Index 0 is the root node.
    QList<QTreeWidgetItem *> nodes() const;
    // Whether pos (viewport coordinates) lies on some node's image or text;
    // not on an expand button, the indentation, the blank right of a text
    // or below the last node.
    bool isOnImageOrText(const QPoint &pos) const;
    // The area of node's image and text, in viewport coordinates.
    QRect imageAndTextRect(const QTreeWidgetItem *node) const;

    // The tree as text, one node per line: two blanks per level, the state,
    // a blank and the node's text ("0 Controle de Acessos\n  2 Arquivo\n").
    QString toText() const;

    // The catalog's name of a state ("Permitido", "Negado", "Parcial"),
    // each node's tool tip.
    static QString stateHint(int state);
    // Sets every node's tool tip again (after the catalog changed); tips
    // taken over by takeOverTips() go back to the hints.
    void refreshHints();

    // Tool tips given by someone else (the rights explanation): from now on
    // every node's tip is what source gives for it, asked only when the tip
    // is read, until the node's state changes or the hints are refreshed;
    // then the node shows its state's hint again.
    using TipSource = std::function<QString(const QTreeWidgetItem *node)>;
    void takeOverTips(TipSource source);

    // Bold text on a node (a mark of the rights explanation); setting the
    // mark a node already has costs nothing.
    static bool isBold(const QTreeWidgetItem *node);
    static void setBold(QTreeWidgetItem *node, bool bold);

signals:
    // A press, reported once per click: the second press of a double click
    // is not reported again.
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                      const QPoint &pos);
    // Space on the current node: toggle it as a press on it does.
    void togglePressed(QTreeWidgetItem *node);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TAccessNode;
    // Tells assistive tools that node's check state changed.
    void announceState(QTreeWidgetItem *node);

    TLampImages *m_images = nullptr;
    TipSource m_tipSource;
    // nodes(), kept until the model adds, removes or resets rows.
    mutable QList<QTreeWidgetItem *> m_nodes;
    mutable bool m_nodesKnown = false;
    // The last press that counted, to tell the second press of a double
    // click.
    bool m_hasLastPress = false;
    ulong m_lastPressTime = 0;
    QPoint m_lastPressPos;
};

#endif
