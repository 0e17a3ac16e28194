#ifndef OSTREL_DBCTRLS_DBEDIT_H
#define OSTREL_DBCTRLS_DBEDIT_H

#include <QLineEdit>

class FieldDataLink;
namespace odb {
class DataSource;
class Field;
}

// A line edit bound to one field. It shows the field of the current record
// and writes every change into it, starting an edit with the first change
// (also a change made by setText()). Text fields accept at most the field's
// size in characters; number fields accept digits only (as many as the
// field's edit format, e.g. "00", has places). A disabled or read-only edit
// never changes the record. For a password field use
// setEchoMode(QLineEdit::Password).
class DBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);

    odb::DataSource *dataSource() const;
    void setDataSource(odb::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &fieldName);
    odb::Field *field() const;

    // Reloads the text from the field.
    void refresh();

private:
    void onTextChanged(const QString &text);
    void applyFieldLimits();

    FieldDataLink *m_link;
    bool m_loading = false;
    bool m_writing = false;
};

#endif
