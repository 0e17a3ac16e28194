/*
 * Builds the designer's main window and keeps its component list, property table and title in step
 * with the form being designed. Menu and palette clicks go through guarded to a handler that
 * changes the form; the form then emits ComponentsChanged or Modified, and the window refreshes
 * from those signals. The property table holds the current selection, which ListComponents reads
 * back when it rebuilds the list. Questions about unsaved changes are asked in the click handlers
 * and on closing, not in OpenFile.
 */
#include "design/formdesigner/designerwindow.h"

#include "design/formdesigner/designform.h"
#include "design/formdesigner/propertygrid.h"
#include "platform/design/palette.h"
#include "platform/dialogs/dialogservice.h"
#include "texts/catalog.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>

// m_grid is built from m_form, so m_form must stay declared before it in the class: members are
// initialized in declaration order.
TDesignerWindow::TDesignerWindow(QWidget *parent)
    : QMainWindow(parent),
      m_form(new TDesignForm(this)),
      m_palette(new QTabWidget),
      m_components(new QListWidget),
      m_grid(new TPropertyGrid(m_form))
{
    setObjectName(QStringLiteral("DesignerWindow"));
    // The designed form is a window of its own, never shown: components
    // need a form as their owner.
    m_form->setWindowFlags(Qt::Window);
    m_palette->setObjectName(QStringLiteral("pcPalette"));
    m_components->setObjectName(QStringLiteral("lbComponents"));

    auto *splitter = new QSplitter;
    splitter->addWidget(m_components);
    splitter->addWidget(m_grid);
    splitter->setStretchFactor(1, 2);
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    m_palette->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_palette->setDocumentMode(true);
    layout->addWidget(m_palette);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
    resize(640, 420);

    BuildPalette();
    BuildMenus();
    connect(m_form, &TDesignForm::ComponentsChanged, this, &TDesignerWindow::ListComponents);
    connect(m_form, &TDesignForm::Modified, this, &TDesignerWindow::UpdateTitle);
    connect(m_components, &QListWidget::currentRowChanged, this, [this](int row) {
        const QList<QObject *> components = m_form->Components();
        // The row is -1 when nothing is selected, which empties the property table.
        m_grid->SetComponent(row >= 0 && row < components.size() ? components.at(row) : nullptr);
    });
    UpdateTitle();
}

TDesignerWindow::~TDesignerWindow() = default;

void TDesignerWindow::BuildPalette()
{
    const TPalette &palette = TPalette::instance();
    for (const QString &page : palette.Pages()) {
        auto *tab = new QWidget;
        auto *row = new QHBoxLayout(tab);
        // One row of buttons, no more: the palette takes only their height.
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(2);
        for (const TComponentClass &cls : palette.Classes(page)) {
            auto *button = new QToolButton;
            button->setObjectName(QStringLiteral("sb") + cls.ClassName());
            button->setToolTip(cls.ClassName());
            const QPixmap picture = TPalette::Image(cls.ClassName());
            if (picture.isNull()) {
                button->setText(cls.ClassName());
            } else {
                button->setIcon(QIcon(picture));
                button->setIconSize(picture.size());
            }
            // The click comes long after this loop has ended, so the lambda keeps its own copy of
            // the name instead of a reference to cls.
            const QString name = cls.ClassName();
            connect(button, &QToolButton::clicked, this,
                    [this, name] { guarded([&] { DropComponent(name); }); });
            row->addWidget(button);
        }
        row->addStretch();
        m_palette->addTab(tab, page);
    }
}

void TDesignerWindow::BuildMenus()
{
    QMenu *file = menuBar()->addMenu(Catalog::text(40138));
    file->setObjectName(QStringLiteral("mnFile"));
    file->addAction(Catalog::text(40139), this, [this] { guarded([this] { NewClick(); }); });
    file->addAction(Catalog::text(40140), this, [this] { guarded([this] { OpenClick(); }); });
    file->addAction(Catalog::text(40141), this, [this] { guarded([this] { SaveClick(); }); });
    file->addAction(Catalog::text(40142), this, [this] { guarded([this] { SaveAsClick(); }); });
    file->addSeparator();
    file->addAction(Catalog::text(40143), this, &QWidget::close);
    QMenu *edit = menuBar()->addMenu(Catalog::text(40144));
    edit->setObjectName(QStringLiteral("mnEdit"));
    edit->addAction(Catalog::text(40145), this, [this] { guarded([this] { DeleteClick(); }); });
}

QObject *TDesignerWindow::DropComponent(const QString &className)
{
    const TComponentClass cls = TPalette::instance().FindClass(className);
    // A class without a metaObject means the name was not found; the form is left untouched.
    if (!cls.metaObject)
        return nullptr;
    QObject *component = m_form->Drop(cls);
    // Drop has already emitted ComponentsChanged, so ListComponents has run and the new component
    // has a row to select.
    SelectComponent(component);
    return component;
}

void TDesignerWindow::SelectComponent(QObject *component)
{
    const int row = m_form->Components().indexOf(component);
    m_components->setCurrentRow(row);
    // Setting the row emits no signal when that row is already current, so the table is also set
    // directly.
    m_grid->SetComponent(component);
}

void TDesignerWindow::ListComponents()
{
    // This may point at a component that is already deleted, since Clear deletes before it emits.
    // Below it is only compared by address, not dereferenced.
    QObject *selected = m_grid->Component();
    {
        // Clearing the list changes the current row; unblocked, that would empty the property
        // table in the middle of the rebuild.
        const QSignalBlocker block(m_components);
        m_components->clear();
        for (const QObject *component : m_form->Components())
            m_components->addItem(QStringLiteral("%1: %2").arg(
                component->objectName(), QLatin1String(component->metaObject()->className())));
    }
    const QList<QObject *> components = m_form->Components();
    // After a deletion the table holds nothing, so the first remaining component is selected, or
    // none when the form is empty.
    if (!components.contains(selected))
        selected = components.isEmpty() ? nullptr : components.first();
    // A rename keeps the table as it is; only another component rebuilds it.
    m_components->setCurrentRow(components.indexOf(selected));
    if (m_grid->Component() != selected)
        m_grid->SetComponent(selected);
    // The form's Clear and Open reset the modified flag without emitting Modified, so the title is
    // refreshed from here.
    UpdateTitle();
}

void TDesignerWindow::UpdateTitle()
{
    // A form without a file shows catalog text 40146 instead; with unsaved changes, a file a.ini
    // appears as a.ini*.
    const QString file = m_form->FileName().isEmpty() ? Catalog::text(40146) : m_form->FileName();
    setWindowTitle(Catalog::format(
        40147, file + (m_form->IsModified() ? QStringLiteral("*") : QString())));
}

bool TDesignerWindow::OpenFile(const QString &file)
{
    const bool ok = guarded([&] { m_form->Open(file); });
    // Runs after a failure too. A missing or unreadable file makes Open throw before it clears the
    // form, so the old components are listed again.
    ListComponents();
    return ok;
}

bool TDesignerWindow::SaveFile(const QString &file)
{
    const bool ok = guarded([&] { m_form->Save(file); });
    UpdateTitle();
    return ok;
}

void TDesignerWindow::NewClick()
{
    // Clear also forgets the file name, so the next Save asks for one.
    if (MayDiscard())
        m_form->Clear();
}

void TDesignerWindow::OpenClick()
{
    // Asked before the file picker, because OpenFile replaces the form without asking.
    if (!MayDiscard())
        return;
    const QString file = QFileDialog::getOpenFileName(this, Catalog::text(40148), QString(),
                                                      Catalog::text(40150));
    if (!file.isEmpty())
        OpenFile(file);
}

void TDesignerWindow::SaveClick()
{
    if (m_form->FileName().isEmpty())
        SaveAsClick();
    else
        SaveFile(m_form->FileName());
}

void TDesignerWindow::SaveAsClick()
{
    const QString file = QFileDialog::getSaveFileName(this, Catalog::text(40149), QString(),
                                                      Catalog::text(40150));
    if (!file.isEmpty())
        SaveFile(file);
}

void TDesignerWindow::DeleteClick()
{
    if (QObject *component = m_grid->Component()) {
        // Remove deletes the component at once and then emits ComponentsChanged, so the table must
        // let go of it first.
        m_grid->SetComponent(nullptr);
        m_form->Remove(component);
    }
}

bool TDesignerWindow::MayDiscard()
{
    if (!m_form->IsModified())
        return true;
    // Any answer but Yes keeps the changes and stops the action that asked.
    return dialogs().messageBox(MessageKind::Confirmation,
                                Catalog::text(40151),
                                MbYes | MbNo) == MbYes;
}

void TDesignerWindow::closeEvent(QCloseEvent *event)
{
    // The File menu's last entry calls close() and arrives here as well; an ignored event leaves
    // the window open.
    if (MayDiscard())
        event->accept();
    else
        event->ignore();
}
