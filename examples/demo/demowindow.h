#ifndef OSTREL_DEMO_DEMOWINDOW_H
#define OSTREL_DEMO_DEMOWINDOW_H

#include <QMainWindow>

class QLabel;
class QPushButton;
class TOstrel;

// The demo host: a small sales application's main window with a realistic
// menu bar (nested submenus, separators, an item disabled at start) and its
// security component. Every QAction and QMenu has an objectName, which is
// the name the component registers and authorizes it under.
class TDemoWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit TDemoWindow(QWidget *parent = nullptr);

    TOstrel *Ostrel1;

    // Shows who is logged in, or the way in ("Entrar...") while nobody is.
    void showUser();

private:
    void buildMenu();
    void TrocarUsuarioClick();
    void MudarSenhaClick();
    void AdministracaoClick();
    void featureClick();

    QLabel *m_status;
    QPushButton *m_login;
};

#endif
