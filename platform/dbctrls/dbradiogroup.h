#ifndef OSTREL_DBCTRLS_DBRADIOGROUP_H
#define OSTREL_DBCTRLS_DBRADIOGROUP_H

#include <QGroupBox>
#include <QStringList>

class FieldDataLink;
class QButtonGroup;
class QGridLayout;
class QRadioButton;
namespace odb {
class DataSource;
class Field;
}

// A group box of radio items bound to one field. Item i stores values()[i]
// (its caption when no values are set); a field value no item stores shows
// no selection. Clicking an item starts an edit and writes its value.
class DBRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit DBRadioGroup(QWidget *parent = nullptr);

    odb::DataSource *dataSource() const;
    void setDataSource(odb::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &fieldName);
    odb::Field *field() const;

    // Clears the items and creates one radio button per caption; the stored
    // values stay as they are.
    void setItems(const QStringList &captions);
    QStringList items() const { return m_captions; }
    void setValues(const QStringList &values);
    QStringList values() const { return m_values; }
    // Items per row: 1 puts them in one column, items().size() side by side.
    void setColumns(int columns);
    int columns() const { return m_columns; }

    // Selected item, -1 for none. setItemIndex only changes the selection;
    // it does not write the field.
    int itemIndex() const;
    void setItemIndex(int index);
    QRadioButton *button(int index) const;

    void refresh();

signals:
    // An item was clicked (after its value was written).
    void itemClicked(int index);

private:
    QString valueOf(int index) const;
    void layoutButtons();
    void onButtonClicked(int index);

    FieldDataLink *m_link;
    QButtonGroup *m_group;
    QGridLayout *m_layout;
    QStringList m_captions;
    QStringList m_values;
    int m_columns = 1;
    bool m_loading = false;
    bool m_writing = false;
};

#endif
