#ifndef OSTREL_DBCTRLS_DBNAVIGATOR_H
#define OSTREL_DBCTRLS_DBNAVIGATOR_H

#include <QString>
#include <QWidget>

class QToolButton;
namespace odb {
class DataSource;
}

// A row of buttons that move a data source's table (first, prior, next,
// last) and delete its current record. Delete asks its own confirmation
// question through dialogs() first; No leaves the record. Buttons are
// enabled by position: first/prior off on the first row, next/last off on
// the last, delete off on an empty table. Failures go to the error display.
class DBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum NavigateButton { First = 0x1, Prior = 0x2, Next = 0x4, Last = 0x8, Delete = 0x10 };
    using NavigateButtons = int;

    explicit DBNavigator(QWidget *parent = nullptr);

    odb::DataSource *dataSource() const { return m_source; }
    void setDataSource(odb::DataSource *source);
    // Which buttons show; First|Prior|Next|Last by default.
    void setVisibleButtons(NavigateButtons buttons);
    NavigateButtons visibleButtons() const { return m_visible; }
    // The text of the delete confirmation.
    void setDeleteQuestion(const QString &question) { m_question = question; }
    QString deleteQuestion() const { return m_question; }

    // The tool tip (and accessible name) of a button; English until set.
    void setHint(NavigateButton which, const QString &hint);

    // objectNames: "btnFirst", "btnPrior", "btnNext", "btnLast", "btnDelete".
    QToolButton *button(NavigateButton which) const;
    // Does what a click on the button does (if it is enabled).
    void btnClick(NavigateButton which);

    void refresh();

private:
    void run(NavigateButton which);
    void connectSource();

    odb::DataSource *m_source = nullptr;
    QMetaObject::Connection m_dataConn;
    QMetaObject::Connection m_stateConn;
    NavigateButtons m_visible = First | Prior | Next | Last;
    QString m_question;
    QToolButton *m_buttons[5];
};

#endif
