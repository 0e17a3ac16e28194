/*
 * Shows one component's properties in a two-column table and carries edits back through property
 * editors. SetComponent either refreshes the existing cells or has Rebuild make the name row and
 * the property rows anew. A finished edit in a property cell goes through Write to its editor,
 * whose modified handler marks the form as modified and rereads the values. The widget callbacks
 * hold raw pointers to editors owned by m_rows, so cells have to be disconnected before the rows
 * are cleared.
 */
#include "design/formdesigner/propertygrid.h"

#include "design/formdesigner/designform.h"
#include "platform/design/componentproperty.h"
#include "platform/design/propertyeditorregistry.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/dialogs/passwordstyle.h"
#include "texts/catalog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// The table password is typed and shown masked, as in the login dialog.
bool isSecret(const QString &propertyName)
{
    return propertyName == QLatin1String("Password");
}

// A property that names a menu bar. The host's own bar is not on the form,
// so the developer may also type any name.
bool namesMenuBar(const TPropertyEditor &editor)
{
    // A null class means the property refers to no class; a reference to QMenuBar itself counts as
    // well as one to a subclass.
    const QMetaObject *referenced = TComponentProperty::ReferencedClass(editor.Property());
    return referenced && referenced->inherits(&QMenuBar::staticMetaObject);
}

} // namespace

// The form is kept as a plain pointer and used by the cell callbacks, so it has to outlive the
// edits made here.
TPropertyGrid::TPropertyGrid(TDesignForm *form, QWidget *parent)
    : QTableWidget(0, 2, parent), m_form(form)
{
    setObjectName(QStringLiteral("grdProperties"));
    setHorizontalHeaderLabels({Catalog::text(40152), Catalog::text(40153)});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
}

void TPropertyGrid::SetComponent(QObject *component)
{
    // Selecting the same component again keeps its cell widgets and just rereads the values. Null
    // goes on to Rebuild, which empties the table.
    if (component && component == m_component && !m_rows.empty()) {
        RefreshValues();
        return;
    }
    m_component = component;
    Rebuild();
}

void TPropertyGrid::Rebuild()
{
    // The view deletes the old cell widgets later, after their editors are
    // gone: cut them off now, so none of them writes through a freed editor
    // or is found by name in place of its successor.
    for (int row = 0; row < rowCount(); ++row) {
        QWidget *cell = cellWidget(row, 1);
        if (!cell)
            continue;
        // The search is recursive, so it also reaches the line and button inside a dialog cell and
        // the line edit inside an editable list.
        QList<QWidget *> parts = cell->findChildren<QWidget *>();
        parts.prepend(cell);
        for (QWidget *part : parts) {
            part->disconnect(this);
            part->setObjectName(QString());
        }
    }
    setRowCount(0);
    m_rows.clear();
    if (!m_component)
        return;
    AddNameRow();
    const QMetaObject *meta = m_component->metaObject();
    // Property indexes count inherited classes first, so starting at QObject's count skips
    // objectName, which the name row already shows.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        auto editor = TPropertyEditorRegistry::instance().Create(
            QList<QObject *>{m_component.data()}, meta->property(i));
        AddPropertyRow(std::move(editor));
    }
    RefreshValues();
}

void TPropertyGrid::AddNameRow()
{
    const int row = rowCount();
    insertRow(row);
    auto *label = new QTableWidgetItem(Catalog::text(40154));
    label->setFlags(Qt::ItemIsEnabled);
    setItem(row, 0, label);
    auto *line = new QLineEdit(m_component->objectName());
    line->setObjectName(QStringLiteral("edName"));
    m_name = line;
    // editingFinished comes on Enter and on loss of focus. The component is a guarded pointer and
    // may have been deleted by then, hence the null test; a refused name is replaced by the one
    // kept.
    connect(line, &QLineEdit::editingFinished, this, [this, line] {
        if (!m_component)
            return;
        if (!guarded([&] { m_form->Rename(m_component, line->text()); }))
            line->setText(m_component->objectName());
    });
    setCellWidget(row, 1, line);
}

void TPropertyGrid::AddPropertyRow(std::unique_ptr<TPropertyEditor> editor)
{
    const int row = rowCount();
    insertRow(row);
    auto *label = new QTableWidgetItem(editor->GetName());
    label->setFlags(Qt::ItemIsEnabled);
    setItem(row, 0, label);
    // The handler is set before the cell exists, so a change made through the editor marks the
    // form as modified whichever widget caused it.
    editor->SetModifiedHandler([this] {
        m_form->SetModified();
        RefreshValues();
    });
    // The row is stored first so that ValueWidget records its widget in the stored row. That
    // reference may not be kept, since a later push_back can move the rows; the editor's own
    // address stays the same.
    m_rows.push_back(Row{std::move(editor), nullptr, nullptr});
    setCellWidget(row, 1, ValueWidget(m_rows.back()));
}

void TPropertyGrid::Write(TPropertyEditor *editor, const QString &text)
{
    // Leaving a cell without changing it also ends an edit. Comparing first keeps that from
    // setting the value again, and drops the second report when a list signals one choice twice.
    if (text == editor->GetValue())
        return;
    // A refused value is reported and the cell shows the value kept.
    if (!guarded([&] { editor->SetValue(text); }))
        RefreshValues();
}

// Builds the cell for one editor and notes in row the widget that RefreshValues has to fill. The
// attributes decide its shape, with read-only taking precedence over a value list.
QWidget *TPropertyGrid::ValueWidget(Row &row)
{
    TPropertyEditor *editor = row.editor.get();
    const TPropertyAttributes attributes = editor->GetAttributes();
    const QString name = editor->GetName();
    if (attributes.testFlag(paValueList) && !attributes.testFlag(paReadOnly)) {
        auto *list = new QComboBox;
        list->setObjectName(QStringLiteral("cb") + name);
        row.list = list;
        if (namesMenuBar(*editor)) {
            list->setEditable(true);
            // Typed names are not added by the list itself, because RefreshValues refills it from
            // the editor.
            list->setInsertPolicy(QComboBox::NoInsert);
            // The menu bar is ensured before the write, so the name can be found on the form when
            // the editor sets it. Both steps use the trimmed text: " bar " is written as "bar".
            auto write = [this, editor](const QString &text) {
                m_form->EnsureMenuBar(text.trimmed());
                Write(editor, text.trimmed());
            };
            connect(list, &QComboBox::textActivated, this, write);
            connect(list->lineEdit(), &QLineEdit::editingFinished, this,
                    [list, write] { write(list->currentText()); });
            return list;
        }
        connect(list, &QComboBox::textActivated, this,
                [this, editor](const QString &text) { Write(editor, text); });
        return list;
    }
    auto *line = new QLineEdit;
    line->setObjectName(QStringLiteral("ed") + name);
    row.line = line;
    line->setReadOnly(attributes.testFlag(paReadOnly));
    if (line->isReadOnly()) {
        // A value that cannot be typed over looks it: no frame, the
        // window's colour and the disabled text colour, as a label would.
        line->setFrame(false);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        palette.setColor(QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
        line->setPalette(palette);
        line->setFocusPolicy(Qt::NoFocus);
    }
    if (isSecret(name))
        TPasswordStyle::apply(line);
    connect(line, &QLineEdit::editingFinished, this, [this, editor, line] {
        if (!line->isReadOnly())
            Write(editor, line->text());
    });
    // A read-only property with paDialog still gets its button: the value cannot be typed but can
    // be changed through Edit.
    if (!attributes.testFlag(paDialog))
        return line;
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(line);
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("btn") + name);
    button->setText(QStringLiteral("..."));
    layout->addWidget(button);
    // The values are reread whether Edit succeeded or was refused, since either may leave the cell
    // out of date.
    connect(button, &QToolButton::clicked, this, [this, editor] {
        guarded([editor] { editor->Edit(); });
        RefreshValues();
    });
    return cell;
}

// Rereads the name and the property values into the existing widgets, replacing text still being
// typed. It does nothing once the component is gone.
void TPropertyGrid::RefreshValues()
{
    if (!m_component)
        return;
    if (m_name)
        m_name->setText(m_component->objectName());
    for (const Row &row : m_rows) {
        const QString value = row.editor->GetValue();
        if (row.list) {
            // Clearing and refilling change the current entry; the blocker keeps the list from
            // signalling that as if it were an edit.
            const QSignalBlocker block(row.list.data());
            row.list->clear();
            // The current value stays listed even when not offered (an empty
            // reference, a value set in code).
            QStringList values = row.editor->GetValues();
            // A list that is not editable can select only an entry it holds. With offers {"Bar1"}
            // and an empty value, the list becomes {"", "Bar1"} and the empty entry is selected.
            if (!values.contains(value))
                values.prepend(value);
            row.list->addItems(values);
            row.list->setCurrentText(value);
        } else if (row.line) {
            const QSignalBlocker block(row.line.data());
            row.line->setText(value);
        }
    }
}

// The name must match exactly, case included. The grid keeps ownership, and the pointer is valid
// until the rows are next rebuilt.
TPropertyEditor *TPropertyGrid::EditorOf(const QString &name) const
{
    for (const Row &row : m_rows) {
        if (row.editor->GetName() == name)
            return row.editor.get();
    }
    return nullptr;
}
