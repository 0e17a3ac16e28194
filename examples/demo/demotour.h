#ifndef OSTREL_DEMO_DEMOTOUR_H
#define OSTREL_DEMO_DEMOTOUR_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QMenuBar;
class TUsersAdministration;
class QWidget;
class TLogin;

// The offscreen tour: types credentials into the real login dialog when it
// shows (key events, as a person would type), and saves screenshots of the
// login dialog and of the menu bar with every menu opened, as the logged-in
// user sees them.
class TDemoTour : public QObject
{
    Q_OBJECT
public:
    explicit TDemoTour(const QString &outDir, QObject *parent = nullptr);

    // The next login dialog that shows gets these credentials; its picture
    // is saved as picture (without the password, which shows as "*").
    void armLogin(const QString &name, const QString &password, const QString &picture);
    bool loginTyped() const { return m_typed; }

    // Saves the window and its menus as the current user sees them.
    void saveMenus(QWidget *window, QMenuBar *menu, const QString &picture);

    // Opens the administration window over form for menu (as the component
    // does, but without a modal loop), saves its users, profiles and access
    // pages as the first three pictures, then closes and destroys it. A
    // fourth name saves the users data page of the first user, a fifth the
    // new-user dialog (cancelled: nothing is stored), a sixth the audit
    // page; a seventh and an eighth get the access page with the reason of
    // a refused item for the shown user ("Por quê?") and the first page of
    // that user's effective-rights report, a ninth the password policy
    // page and a tenth the sessions page. Returns false when the window
    // could not be prepared.
    // REQUIRES: the superuser is logged in; pictures holds three to ten
    // names.
    bool saveAdministration(QWidget *form, QMenuBar *menu, const QStringList &pictures);

    // The next message box that shows is saved as picture and answered
    // with No (or closed when it has no No button).
    void armMessage(const QString &picture);
    bool messageSaved() const { return m_messageSaved; }

    // Opens the administration window over form as saveAdministration
    // does, puts the users page on userName's row and saves it as picture
    // (a locked account shows as such there). Returns false when the
    // window could not be prepared or the user is not there.
    bool saveUserRow(QWidget *form, QMenuBar *menu, const QString &userName, const QString &picture);

    // As saveUserRow, but saves userName's data page, as "Mudar Dados"
    // shows it (nothing is changed).
    bool saveUserData(QWidget *form, QMenuBar *menu, const QString &userName, const QString &picture);

    // Opens the administration window over form as saveAdministration
    // does and saves its "Diretório" page as picture. Returns false when
    // the window could not be prepared.
    bool saveDirectoryPage(QWidget *form, QMenuBar *menu, const QString &picture);

    // Saves the second factor's enrolment dialog (its QR code holding a
    // fresh secret for userName, stored nowhere) and its code prompt, typed
    // into as a person would, as two pictures; both dialogs are then
    // closed.
    void saveSecondFactor(const QString &userName, const QString &enrolPicture,
                          const QString &promptPicture);

    QStringList saved() const { return m_saved; }

private:
    bool withAdministration(QWidget *form, QMenuBar *menu,
                            const std::function<bool(TUsersAdministration &)> &show);
    void poll();
    void type(TLogin &dialog);
    void saveNewUserDialog(QWidget *window, const QString &picture);
    void save(const QPixmap &pixmap, const QString &picture);
    void saveExplanation(TUsersAdministration &window, QMenuBar *menu,
                         const QStringList &pictures);

    QString m_outDir;
    QTimer m_timer;
    QString m_name;
    QString m_password;
    QString m_picture;
    bool m_armed = false;
    bool m_typed = false;
    QString m_messagePicture;
    bool m_messageSaved = false;
    QStringList m_saved;
};

#endif
