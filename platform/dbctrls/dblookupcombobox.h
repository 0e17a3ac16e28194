#ifndef OSTREL_DBCTRLS_DBLOOKUPCOMBOBOX_H
#define OSTREL_DBCTRLS_DBLOOKUPCOMBOBOX_H

#include <QComboBox>
#include <QVariantList>

class FieldDataLink;
namespace odb {
class DataSource;
class Field;
}

// A combo box bound to a lookup field (Field::setLookup): it lists the
// lookup table's result field for every row of that table, in its order,
// and choosing an entry writes the matching lookup key into the record's
// key field (e.g. PROFILE lists profile descriptions and writes PROFILE_ID).
// A key with no matching row shows no selection. The list is read again on
// every record change and before the popup opens.
class DBLookupComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);

    odb::DataSource *dataSource() const;
    void setDataSource(odb::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &fieldName);
    odb::Field *field() const;

    // Key values of the listed entries, in list order.
    QVariantList keyValues() const { return m_keys; }
    // Selects the entry whose text is text and writes its key; false when
    // no entry has that text.
    bool selectText(const QString &text);

    void refresh();
    void showPopup() override;

private:
    void reloadList();
    void selectCurrentKey();
    void onIndexChanged(int index);

    FieldDataLink *m_link;
    QVariantList m_keys;
    // The lookup table's rowSetMark() when the list was read.
    QVariantList m_listMark;
    bool m_loading = false;
    bool m_writing = false;
};

#endif
