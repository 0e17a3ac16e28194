#ifndef OSTREL_DESIGNER_PROPERTYGRID_H
#define OSTREL_DESIGNER_PROPERTYGRID_H

#include "platform/design/propertyeditor.h"

#include <QPointer>
#include <QTableWidget>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class TDesignForm;

// The property table of the designer: one row per property of the
// selected component, the name first, then its properties in declaration
// order. Each value cell is edited through the property's registered
// editor: a line for text, a list for paValueList, a line with a "..."
// button calling Edit for paDialog, plain text for paReadOnly. Every value
// is shown again after a change, since a setter may change others.
class TPropertyGrid : public QTableWidget
{
    Q_OBJECT

public:
    TPropertyGrid(TDesignForm *form, QWidget *parent = nullptr);

    void SetComponent(QObject *component);
    QObject *Component() const { return m_component; }
    // Shows every value again from the component.
    void RefreshValues();
    // The editor of the row showing property name, or nullptr.
    TPropertyEditor *EditorOf(const QString &name) const;

private:
    struct Row;
    void Rebuild();
    void AddNameRow();
    void AddPropertyRow(std::unique_ptr<TPropertyEditor> editor);
    QWidget *ValueWidget(Row &row);
    void Write(TPropertyEditor *editor, const QString &text);

    // One property row: its editor and the widget that shows its value.
    struct Row {
        std::unique_ptr<TPropertyEditor> editor;
        QPointer<QLineEdit> line;
        QPointer<QComboBox> list;
    };

    TDesignForm *m_form;
    QPointer<QObject> m_component;
    QPointer<QLineEdit> m_name;
    std::vector<Row> m_rows;
};

#endif
