#ifndef OSTREL_SETUP_SETUP_H
#define OSTREL_SETUP_SETUP_H

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace odb {
class Database;
class Table;
}

// The setup window: a directory and a table password, and a button that
// creates (or rebuilds) the six security tables there and stores the
// superuser. Closing it ends the program.
class TfSetupUsers : public QDialog {
    Q_OBJECT
public:
    explicit TfSetupUsers(QWidget *parent = nullptr);
    ~TfSetupUsers() override;

    QLabel *Label1;
    QLineEdit *tbldir;
    QToolButton *SpeedButton1;
    QLabel *Label3;
    QLineEdit *tblpwd;
    QPushButton *BitBtn2;
    QPushButton *BitBtn1;

    // The engine objects of the window: the database "SetupdbUsers" and the
    // table that stores the superuser row.
    odb::Database *db;
    odb::Table *tblUsers;

    // The superuser's initial password from the settings; empty when unset.
    static QString InitialSuperuserPassword();
    // Settings key of that password (organisation "Ostrel", application
    // "ostrelsetup"). The program reads it and never writes it.
    static QString SuperuserPasswordKey();

    void SpeedButton1Click();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    std::optional<QString> askSuperuserPassword();
};

#endif
