/*
 * Connects one user's rights explanation to the tree, its context menu and the save button.
 * showUser() builds the explanation and sets the bold marks at once, while tips and whyClick()
 * take their text from reasons(), which fills its cache on first use. The cache and its flag are
 * reset together whenever the user or the language changes. savePdf() leaves the cache alone and
 * works the report out again.
 */
#include "admin/rightsexplainer.h"

#include "admin/accesstree.h"
#include "admin/rightsreport.h"
#include "component/rightsexplanation.h"
#include "component/userrights.h"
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
    // ActionsContextMenu makes Qt build the context menu from the widget's own actions, so adding
    // the action here is enough to make it appear.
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
    // To be set before showUser(), which builds no explanation while there is no menu.
    m_menu = menu;
}

void TRightsExplainer::setTexts()
{
    actWhy->setText(Catalog::text(40214));
    m_saveButton->setText(Catalog::text(40215));
    m_saveButton->setToolTip(Catalog::text(40215));
    // Reasons are worked out again, in the catalog's language now.
    m_reasons.clear();
    // Reset along with the hash: left true, it would make reasons() hand out the emptied hash as
    // the finished answer.
    m_reasonsKnown = false;
}

TRightsExplainer::~TRightsExplainer()
{
    // The tree may outlive this object for a moment: it asks no more.
    if (m_tree)
        m_tree->takeOverTips(nullptr);
}

void TRightsExplainer::showUser(const QString &userName, std::shared_ptr<const TUserRights> rights)
{
    // The name is cleared first and set again only after the explanation has been built. A failed
    // read therefore leaves the state of no user, which tipOf(), whyClick() and savePdf() all test
    // by the empty name.
    m_userName.clear();
    m_explanation.reset();
    m_reasons.clear();
    m_reasonsKnown = false;
    m_saveButton->setEnabled(!userName.isEmpty());
    // Without a user (or when reading fails) no node is marked and every
    // tip is empty.
    const auto showMarks = [this] {
        markDifferences();
        m_tree->takeOverTips([this](const QTreeWidgetItem *node) { return tipOf(node); });
    };
    if (!userName.isEmpty() && m_menu && Users) {
        try {
            m_explanation = std::make_unique<TRightsExplanation>(
                Users->tblUsers->databaseName(), userName, std::move(rights), m_lastProfile);
            // Kept outside the explanation, so the rows outlive the reset above and can be offered
            // to the next one.
            m_lastProfile = m_explanation->profileRows();
        } catch (...) {
            // The old explanation is already gone, so this removes the previous user's marks
            // before the failure goes on to the caller.
            showMarks();
            throw;
        }
        m_userName = userName;
    }
    showMarks();
}

void TRightsExplainer::markDifferences()
{
    // Nodes that do not differ are passed too, with false, which clears marks left from the user
    // shown before.
    for (QTreeWidgetItem *node : m_tree->nodes())
        TAccessTree::setBold(node, differsFromProfile(node));
}

const QHash<QString, QString> &TRightsExplainer::reasons() const
{
    // Without an explanation or a menu the flag stays false, so a later call tries again once both
    // are there.
    if (m_reasonsKnown || !m_explanation || !m_menu)
        return m_reasons;
    // Set before explain() runs: if that throws, later calls return the empty hash instead of
    // repeating the work, until showUser() or setTexts() resets the flag.
    m_reasonsKnown = true;
    for (const TItemRight &item : m_explanation->explain(m_menu, m_snapshotCount)) {
        // Separators and unnamed items have no key to be looked up by. When a name occurs twice,
        // the first item's reason is kept.
        if (item.Separator || item.Name.isEmpty() || m_reasons.contains(item.Name))
            continue;
        m_reasons.insert(item.Name, TRightsExplanation::outcomeText(item.Outcome)
                                        + QStringLiteral(": ") + item.Reason);
    }
    return m_reasons;
}

QString TRightsExplainer::tipOf(const QTreeWidgetItem *node) const
{
    if (m_userName.isEmpty() || !TAccessTree::hasMenuName(node))
        return QString();
    QString tip = reason(node);
    if (differsFromProfile(node))
        tip += QLatin1Char('\n') + Catalog::text(40220);
    return tip;
}

QString TRightsExplainer::reason(const QTreeWidgetItem *node) const
{
    if (!node || !TAccessTree::hasMenuName(node))
        return QString();
    return reasons().value(TAccessTree::menuName(node));
}

bool TRightsExplainer::differsFromProfile(const QTreeWidgetItem *node) const
{
    return m_explanation && node && TAccessTree::hasMenuName(node)
        && m_explanation->differsFromProfile(TAccessTree::menuName(node));
}

void TRightsExplainer::whyClick()
{
    // With no current item node is null. reason() then returns an empty string, so the branch
    // below leaves before node is used.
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
    // A new explanation, given neither the page's rights nor the kept profile rows, so the report
    // does not depend on what the tips have cached.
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
    // An empty path means the dialog was cancelled, which is no error and shows no message.
    if (path.isEmpty())
        return;
    if (!savePdf(path))
        dialogs().messageBox(MessageKind::Error, Catalog::text(40215), MbOk);
}
