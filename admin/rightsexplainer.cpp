#include "admin/rightsexplainer.h"

#include "admin/accesstree.h"
#include "admin/rightsreport.h"
#include "component/rightsexplanation.h"
#include "platform/dialogs/dialogservice.h"
#include "store/dmOstrel.h"
#include "texts/catalog.h"

#include <QAction>
#include <QFileDialog>
#include <QFont>
#include <QMenuBar>
#include <QToolButton>
#include <QTreeWidgetItem>

TRightsExplainer::TRightsExplainer(TAccessTree *tree, QToolButton *saveButton, QObject *parent)
    : QObject(parent), actWhy(new QAction(tree)), m_tree(tree), m_saveButton(saveButton)
{
    actWhy->setObjectName(QStringLiteral("actWhy"));
    tree->addAction(actWhy);
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Exceptions never leave a slot: the error display shows them.
    connect(actWhy, &QAction::triggered, this, [this] { guarded([this] { whyClick(); }); });
    connect(saveButton, &QToolButton::clicked, this,
            [this] { guarded([this] { savePdfClick(); }); });
    setTexts();
}

void TRightsExplainer::setMenu(QMenuBar *menu)
{
    m_menu = menu;
}

void TRightsExplainer::setTexts()
{
    actWhy->setText(Catalog::text(40214));
    m_saveButton->setText(Catalog::text(40215));
    m_saveButton->setToolTip(Catalog::text(40215));
}

void TRightsExplainer::clearMarks()
{
    for (QTreeWidgetItem *node : m_tree->nodes()) {
        node->setToolTip(0, QString());
        QFont font = node->font(0);
        font.setBold(false);
        node->setFont(0, font);
    }
}

void TRightsExplainer::showUser(const QString &userName)
{
    m_userName.clear();
    m_reasons.clear();
    m_differs.clear();
    clearMarks();
    m_saveButton->setEnabled(!userName.isEmpty());
    if (userName.isEmpty() || !m_menu || !Users)
        return;
    const TRightsExplanation explanation(Users->tblUsers->databaseName(), userName);
    for (const TItemRight &item : explanation.explain(m_menu, m_snapshotCount)) {
        if (item.Separator || item.Name.isEmpty() || m_reasons.contains(item.Name))
            continue;
        m_reasons.insert(item.Name, TRightsExplanation::outcomeText(item.Outcome)
                                        + QStringLiteral(": ") + item.Reason);
        m_differs.insert(item.Name, explanation.differsFromProfile(item.Name));
    }
    m_userName = userName;
    for (QTreeWidgetItem *node : m_tree->nodes()) {
        if (!TAccessTree::hasMenuName(node))
            continue;
        QString tip = reason(node);
        if (differsFromProfile(node)) {
            tip += QLatin1Char('\n') + Catalog::text(40220);
            QFont font = node->font(0);
            font.setBold(true);
            node->setFont(0, font);
        }
        node->setToolTip(0, tip);
    }
}

QString TRightsExplainer::reason(const QTreeWidgetItem *node) const
{
    if (!node || !TAccessTree::hasMenuName(node))
        return QString();
    return m_reasons.value(TAccessTree::menuName(node));
}

bool TRightsExplainer::differsFromProfile(const QTreeWidgetItem *node) const
{
    return node && TAccessTree::hasMenuName(node)
        && m_differs.value(TAccessTree::menuName(node), false);
}

void TRightsExplainer::whyClick()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    const QString why = reason(node);
    if (m_userName.isEmpty() || why.isEmpty()) {
        dialogs().messageBox(MessageKind::Information, Catalog::text(40222), MbOk);
        return;
    }
    QString text = node->text(0) + QStringLiteral("\n\n") + why;
    if (differsFromProfile(node))
        text += QLatin1Char('\n') + Catalog::text(40220);
    dialogs().messageBox(MessageKind::Information, text, MbOk);
}

bool TRightsExplainer::savePdf(const QString &path)
{
    if (m_userName.isEmpty() || !m_menu || path.isEmpty())
        return false;
    const TRightsExplanation explanation(Users->tblUsers->databaseName(), m_userName);
    return RightsReport::savePdf(explanation, explanation.explain(m_menu, m_snapshotCount), path);
}

void TRightsExplainer::savePdfClick()
{
    if (m_userName.isEmpty())
        return;
    const QString path = QFileDialog::getSaveFileName(
        m_tree->window(), Catalog::text(40215), m_userName + QStringLiteral(".pdf"),
        QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!savePdf(path))
        dialogs().messageBox(MessageKind::Error, Catalog::text(40215), MbOk);
}
