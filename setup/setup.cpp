/*
 * Builds the setup window and turns its clicks into creation runs. The constructor makes the
 * controls, then the table and database objects, then the connections. The folder button only
 * fills the directory box; the run button hands both boxes to a SetupRun, which does the checks,
 * the engine work and the reporting. The superuser's password comes from the settings, or else
 * from askSuperuserPassword, which SetupRun calls back when the store needs that row.
 */
#include "setup/setup.h"

#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/dialogs/passwordstyle.h"
#include "setup/foldertreeicon.h"
#include "setup/setuprun.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QToolButton>

namespace {

const char *const Caption = "Ostrel Setup";

// Gives back the pointer it was passed, with its type kept, so a control can be made, named and
// assigned in one expression.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// CustomizeWindowHint drops the default decorations, which leaves just the title and the close
// button. createControls must run before the connections, which use the pointers it sets.
TfSetupUsers::TfSetupUsers(QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fSetupUsers"));
    setWindowTitle(QStringLiteral("Setup Usuários"));
    createControls();

    tblUsers = new odb::Table(this);
    tblUsers->setObjectName(QStringLiteral("tblUsers"));
    // The same name as db's below: the table finds its database by name, not by pointer.
    tblUsers->setDatabaseName(QStringLiteral("SetupdbUsers"));
    tblUsers->setTableName(QStringLiteral("users.db"));
    // Created after the table: children are freed in creation order, so the
    // table goes before the database it is bound to.
    db = new odb::Database(this);
    db->setObjectName(QStringLiteral("db"));
    db->setDatabaseName(QStringLiteral("SetupdbUsers"));
    db->setDriverName(QStringLiteral("STANDARD"));

    connect(SpeedButton1, &QToolButton::clicked, this, &TfSetupUsers::SpeedButton1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfSetupUsers::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfSetupUsers::BitBtn2Click);
}

TfSetupUsers::~TfSetupUsers() = default;

void TfSetupUsers::createControls()
{
    Label1 = named(
        new QLabel(QStringLiteral("Diretório para armazenar tabela de usuários"), this), "Label1");
    tbldir = named(new QLineEdit(this), "tbldir");
    SpeedButton1 = named(new QToolButton(this), "SpeedButton1");
    SpeedButton1->setIcon(FolderTreeIcon::icon());
    SpeedButton1->setIconSize(QSize(16, 16));
    SpeedButton1->setFixedSize(23, 22);
    // A speed button never takes the focus.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    Label3 = named(new QLabel(QStringLiteral("Password para tabela"), this), "Label3");
    tblpwd = named(new QLineEdit(this), "tblpwd");
    // The table password is a secret: masked, not shown as typed.
    TPasswordStyle::apply(tblpwd);
    BitBtn2 = named(new QPushButton(QStringLiteral("Criar Tabelas"), this), "BitBtn2");
    BitBtn1 = named(new QPushButton(QStringLiteral("&Sair"), this), "BitBtn1");
    // Return in a text box must not start a run by itself.
    BitBtn1->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);
    Label1->setBuddy(tbldir);
    Label3->setBuddy(tblpwd);

    // Two columns: only the directory row uses both, for the box and its folder button; the other
    // rows span them.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setVerticalSpacing(4);
    layout->addWidget(Label1, 0, 0, 1, 2);
    layout->addWidget(tbldir, 1, 0);
    layout->addWidget(SpeedButton1, 1, 1);
    layout->addWidget(Label3, 2, 0, 1, 2);
    layout->addWidget(tblpwd, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons, 4, 0, 1, 2);
    // A fixed-size window, about 246 by 122 pixels, wider when the font needs it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(246);

    // Creation order would put BitBtn2 before BitBtn1; here BitBtn1 comes first. SpeedButton1 is
    // left out, as it takes no focus.
    setTabOrder(tbldir, tblpwd);
    setTabOrder(tblpwd, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
}

void TfSetupUsers::showEvent(QShowEvent *event)
{
    // Goes first because QDialog may place the window itself here; the move below must have the
    // last word.
    QDialog::showEvent(event);
    if (QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        // On a free area of 1920 by 1040 at (0, 0) the centre is (959, 519), so a 246 by 122 frame
        // starts at (837, 459).
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QString TfSetupUsers::SuperuserPasswordKey() { return QStringLiteral("superuser/initialPassword"); }

QString TfSetupUsers::InitialSuperuserPassword()
{
    // With the names spelled out, the lookup does not depend on what main() set. QSettings falls
    // back to the system-wide settings when the user has no value.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrel"),
        QStringLiteral("ostrelsetup"));
    return settings.value(SuperuserPasswordKey()).toString();
}

// Gives std::nullopt on a cancel or a mismatch, which ends the run as refused. Two empty entries
// match and are returned; SetupRun then refuses the empty password.
std::optional<QString> TfSetupUsers::askSuperuserPassword()
{
    const QString caption = QString::fromUtf8(Caption);
    QString password;
    if (!dialogs().inputBox(
            caption, QStringLiteral("Senha inicial do usuário master:"), password, true))
        return std::nullopt;
    // The password is typed unseen: a second entry catches a slip that
    // would otherwise lock the superuser out.
    QString again;
    if (!dialogs().inputBox(
            caption, QStringLiteral("Confirme a senha do usuário master:"), again, true))
        return std::nullopt;
    if (again != password) {
        dialogs().messageBox(MessageKind::Error,
            QStringLiteral("As senhas não conferem/The passwords do not match."), MbOk);
        return std::nullopt;
    }
    return password;
}

// The box changes only at the end, so each early return leaves the earlier directory in place.
void TfSetupUsers::SpeedButton1Click()
{
    guarded([this] {
        QString directory;
        if (!dialogs().selectDirectory(QStringLiteral("Selecionar diretório"), directory))
            return;
        if (!QDir(directory).exists()) {
            const MessageButton answer = dialogs().messageBox(MessageKind::Confirmation,
                QStringLiteral("Diretório ") + directory
                    + QStringLiteral(" não existe, criar diretório?"),
                MbYes | MbNo);
            if (answer != MbYes)
                return;
            // mkpath also makes missing parents.
            if (!QDir().mkpath(directory)) {
                dialogs().messageBox(MessageKind::Error,
                    QStringLiteral("Não foi possível criar o diretório ") + directory
                        + QStringLiteral("/Cannot create the directory."),
                    MbOk);
                return;
            }
        }
        tbldir->setText(QDir::toNativeSeparators(directory));
    });
}

// Closing the last window also ends the event loop in main().
void TfSetupUsers::BitBtn1Click() { close(); }

void TfSetupUsers::BitBtn2Click()
{
    guarded([this] {
        // The window takes no input while the run works.
        setEnabled(false);
        // A new SetupRun for each click, so no password is carried over from an earlier run.
        SetupRun run(*db, *tblUsers);
        const QString configured = InitialSuperuserPassword();
        // An empty setting counts as unset: passed on, it would be refused as a missing password
        // instead of leading to the prompt.
        if (!configured.isEmpty())
            run.setSuperuserPassword(configured);
        run.setSuperuserPrompt([this] { return askSuperuserPassword(); });
        // The outcome is not needed here, since run() has already shown its message.
        run.run(tbldir->text(), tblpwd->text());
        setEnabled(true);
    });
    // An exception in the run skips the call inside the lambda; this one gives the window back
    // once guarded returns.
    setEnabled(true);
}
