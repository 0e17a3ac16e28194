/*
 * Offers the rows of a lookup table as texts and stores the key of the chosen one in the current
 * record. refresh() loads the list first and then selects the entry for the record's key, because
 * the selection searches m_keys, which runs parallel to the entries. A choice goes the other way
 * through onIndexChanged(), which ignores index changes made while m_loading or m_writing is set.
 */
#include "platform/dbctrls/dblookupcombobox.h"

#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/dbctrls/fielddatalink.h"
#include "platform/dialogs/dialogservice.h"

#include <limits>

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QComboBox(parent), m_link(new FieldDataLink(this))
{
    setEditable(false);
    connect(m_link, &FieldDataLink::recordChanged, this, &DBLookupComboBox::refresh);
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DBLookupComboBox::onIndexChanged);
}

odb::DataSource *DBLookupComboBox::dataSource() const { return m_link->dataSource(); }
void DBLookupComboBox::setDataSource(odb::DataSource *source) { m_link->setDataSource(source); }
QString DBLookupComboBox::dataField() const { return m_link->fieldName(); }
void DBLookupComboBox::setDataField(const QString &fieldName) { m_link->setFieldName(fieldName); }
odb::Field *DBLookupComboBox::field() const { return m_link->field(); }

void DBLookupComboBox::reloadList()
{
    QStringList texts;
    QVariantList keys;
    odb::Field *f = field();
    odb::Table *lookup = f ? f->lookupDataSet() : nullptr;
    if (lookup && lookup->isOpen()) {
        odb::Field *result = lookup->findField(f->lookupResultField());
        odb::Field *key = lookup->findField(f->lookupKeyFields());
        if (result && key) {
            // The list holds while the lookup table's rows do: a move of the
            // record shown reads nothing.
            const QVariantList mark = lookup->rowSetMark();
            if (mark == m_listMark && m_keys.size() == count())
                return;
            // Read in one statement, so the lookup table's cursor stays.
            const QList<QStringList> rows =
                lookup->displayTextsOfRows(0, std::numeric_limits<int>::max(), {result, key});
            // Both parts arrive as texts: the one to show, then the key, so a key 12 is held as
            // "12" and turned back into a number when it is written.
            for (const QStringList &row : rows) {
                texts << row.value(0);
                keys << row.value(1);
            }
            m_listMark = mark;
        }
    }
    // Filling an empty combo box makes its first entry current; without the flag that would count
    // as a choice and change the record.
    m_loading = true;
    if (keys != m_keys || texts.size() != count()) {
        clear();
        addItems(texts);
    } else {
        // With the same keys only the texts are renewed in place, so the current entry stays
        // selected.
        for (int i = 0; i < texts.size(); ++i)
            setItemText(i, texts[i]);
    }
    m_keys = keys;
    m_loading = false;
}

void DBLookupComboBox::selectCurrentKey()
{
    odb::Field *f = field();
    // Stays -1, which shows no entry, when the key is null or not in the list. If a key occurs
    // twice the last one wins: keys 3, 7, 7 and a record with 7 give index 2.
    int index = -1;
    if (f) {
        odb::Field *keyField = f->table()->findField(f->keyFields());
        if (keyField && !keyField->isNull()) {
            const QString key = keyField->asString();
            for (int i = 0; i < m_keys.size(); ++i)
                if (m_keys[i].toString() == key)
                    index = i;
        }
    }
    m_loading = true;
    setCurrentIndex(index);
    m_loading = false;
}

void DBLookupComboBox::refresh()
{
    if (m_writing)
        return;
    reloadList();
    selectCurrentKey();
}

void DBLookupComboBox::showPopup()
{
    guarded([this] { refresh(); });
    QComboBox::showPopup();
}

bool DBLookupComboBox::selectText(const QString &text)
{
    const int index = findText(text, Qt::MatchExactly);
    if (index < 0)
        return false;
    // Runs without m_loading, so a changed index is written to the record like a user's choice.
    // The result tells only that the text was found.
    setCurrentIndex(index);
    return true;
}

void DBLookupComboBox::onIndexChanged(int index)
{
    if (m_loading || m_writing || index < 0 || index >= m_keys.size())
        return;
    m_writing = true;
    bool wrote = false;
    guarded([&] {
        if (!isEnabled() || !m_link->edit())
            return;
        odb::Field *f = field();
        // The choice is stored in the key field that the lookup field names, not in the lookup
        // field itself.
        odb::Field *keyField = f->table()->fieldByName(f->keyFields());
        keyField->setValue(m_keys[index].toInt());
        wrote = true;
    });
    m_writing = false;
    if (!wrote)
        refresh();
}
