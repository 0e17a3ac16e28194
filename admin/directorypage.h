#ifndef OSTREL_ADMIN_DIRECTORYPAGE_H
#define OSTREL_ADMIN_DIRECTORYPAGE_H

#include "store/directoryconfig.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace odb {
class Store;
}

// The administration window's page "Diretório": the site's directory
// login, read from the store when the page is shown and written by its
// Save button. The service password is never shown: its box stays empty,
// and an empty box keeps the stored password. On a file store a service
// account is warned against, on the page and when saved, since whoever
// holds the table password reads its password; the bind name lets the
// login bind as the person instead. "Testar" asks for a name and its
// password and says, in the catalog's words, what worked.
class TDirectoryPage : public QWidget
{
    Q_OBJECT
public:
    // store is the store of the data module's tables; not owned.
    explicit TDirectoryPage(odb::Store *store, QWidget *parent = nullptr);

    // Loads the stored configuration and the profiles into the controls.
    void Refresh();
    // The configuration the controls describe (the stored service password
    // when its box is empty).
    DirectoryConfig CurrentConfig() const;
    // Stores CurrentConfig() and says so; an invalid one is refused with a
    // message, storing nothing.
    void sbSaveDirectoryClick();
    // Asks for a name and password and tests CurrentConfig() with them.
    void sbTestDirectoryClick();
    void SetCaptions();

    QCheckBox *cbxDirEnabled;
    QLineEdit *edtDirUris;
    QCheckBox *cbxStartTls;
    QCheckBox *cbxAllowPlain;
    QLineEdit *edtCaFile;
    QLineEdit *edtBaseDn;
    QLineEdit *edtUserFilter;
    QLineEdit *edtDisplayAttr;
    QLineEdit *edtIdAttr;
    QLineEdit *edtMemberAttr;
    QLineEdit *edtGroupFilter;
    QLineEdit *edtBindTemplate;
    QLineEdit *edtServiceDn;
    QLineEdit *edtServicePassword;
    QSpinBox *spnTimeout;
    QLabel *lblServiceWarning; // shown while the page keeps a service password
    QTableWidget *gridDirGroups;
    QPushButton *sbAddGroup;
    QPushButton *sbRemoveGroup;
    QPushButton *sbGroupUp;
    QPushButton *sbGroupDown;
    QPushButton *sbSaveDirectory;
    QPushButton *sbTestDirectory;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addGroupRow(const QString &group, int profileId);
    void moveGroup(int by);
    void showServiceWarning();
    QList<DirectoryConfig::GroupMapping> groups() const;

    odb::Store *m_store;
    QString m_storedServicePassword;
    QList<QLabel *> m_labels;
};

#endif
