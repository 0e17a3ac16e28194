#ifndef OSTREL_DBCTRLS_DBDATEEDIT_H
#define OSTREL_DBCTRLS_DBDATEEDIT_H

#include <QDateEdit>

class FieldDataLink;
namespace odb {
class DataSource;
class Field;
}

// A date picker: date only, in odb::dateFormat() (the format fields
// and grids show), a drop-down calendar that opens at today when no date is
// shown.
// Unbound it is a plain date edit. Bound to a Date field it shows the
// current record's date (an empty field shows blank) and writes a chosen
// date into that record, starting an edit; moving to another record loads
// that record's date, so a date chosen for one record never reaches another.
class DBDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit DBDateEdit(QWidget *parent = nullptr);

    odb::DataSource *dataSource() const;
    void setDataSource(odb::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &fieldName);
    odb::Field *field() const;

    // The date shown; a null QDate when blank.
    QDate value() const;
    void refresh();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showTodayWhenBlank();
    void onDateChanged(const QDate &date);

    FieldDataLink *m_link;
    bool m_loading = false;
    bool m_writing = false;
};

#endif
