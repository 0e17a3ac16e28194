#ifndef OSTREL_DBCTRLS_DBCHECKBOX_H
#define OSTREL_DBCTRLS_DBCHECKBOX_H

#include <QCheckBox>

class FieldDataLink;
namespace odb {
class DataSource;
class Field;
}

// A check box bound to a Boolean field: checked is true. Toggling it (by a
// click or setChecked()) starts an edit and writes the field before any
// clicked() handler runs. A disabled box never changes the record.
class DBCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget *parent = nullptr);

    odb::DataSource *dataSource() const;
    void setDataSource(odb::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &fieldName);
    odb::Field *field() const;

    void refresh();

private:
    void onToggled(bool checked);

    FieldDataLink *m_link;
    bool m_loading = false;
    bool m_writing = false;
};

#endif
