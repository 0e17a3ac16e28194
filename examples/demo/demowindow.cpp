/*
 * Builds a main window whose menu bar, status label and login button act as a host for the Ostrel1
 * component. The constructor names the window, builds the menu, lays out the central widget and
 * only then creates the component and wires it up. Menu clicks take one of two paths: the security
 * items call into Ostrel1 through guarded, while the ordinary items end in a message box that
 * names the clicked item. showUser reads the login state back from Ostrel1 and is run both after a
 * login attempt and on the component's MenuClosed signal.
 */
#include "examples/demo/demowindow.h"

#include "component/ostrel.h"
#include "platform/dialogs/dialogservice.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Accepts either a menu bar or a menu as parent. Whatever is not a QMenuBar is cast to QMenu
// unchecked, so passing another kind of widget is undefined behaviour.
QMenu *addMenu(QWidget *parent, const char *name, const QString &caption)
{
    QMenu *menu = nullptr;
    if (auto *bar = qobject_cast<QMenuBar *>(parent))
        menu = bar->addMenu(caption);
    else
        menu = static_cast<QMenu *>(parent)->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    // A menu and the action that opens it are two objects, so the action gets a name of its own:
    // "mnuArquivo" gives "mnuArquivoAction".
    menu->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Action"));
    return menu;
}

QAction *addItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

void addSeparator(QMenu *menu, const char *name)
{
    menu->addSeparator()->setObjectName(QLatin1String(name));
}

} // namespace

TDemoWindow::TDemoWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("DemoForm"));
    setWindowTitle(QStringLiteral("Ostrel — Vendas (demonstração)"));
    resize(640, 400);
    // Has to run before the findChild call below, which looks up actAdministracao by its object
    // name.
    buildMenu();
    auto *central = new QWidget(this);
    m_status = new QLabel(central);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    // Plain text keeps a user or profile name that contains markup from being rendered as rich
    // text.
    m_status->setTextFormat(Qt::PlainText);
    // The way in while the menu is closed (nobody logged in): the host's
    // own button, outside the menu the component guards.
    m_login = new QPushButton(QStringLiteral("&Entrar..."), central);
    m_login->setObjectName(QStringLiteral("btnEntrar"));
    auto *layout = new QVBoxLayout(central);
    layout->addStretch();
    layout->addWidget(m_status);
    layout->addWidget(m_login, 0, Qt::AlignCenter);
    layout->addStretch();
    setCentralWidget(central);
    connect(m_login, &QPushButton::clicked, this, &TDemoWindow::TrocarUsuarioClick);
    // The component comes after the menu bar, whose default it takes.
    Ostrel1 = new TOstrel(this);
    Ostrel1->setObjectName(QStringLiteral("Ostrel1"));
    // The administration item has the component as its receiver, so that
    // UsersAdm knows the item it was opened from: an upgraded store takes
    // its first administering profiles from that item's rights.
    connect(findChild<QAction *>(QStringLiteral("actAdministracao")), &QAction::triggered, Ostrel1,
            [this] { AdministracaoClick(); });
    // Connected once m_status, m_login and Ostrel1 are all set, because showUser dereferences each
    // of them.
    connect(Ostrel1, &TOstrel::MenuClosed, this, &TDemoWindow::showUser);
}

void TDemoWindow::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    QMenu *arquivo = addMenu(bar, "mnuArquivo", QStringLiteral("&Arquivo"));
    addItem(arquivo, "actNovo", QStringLiteral("&Novo pedido"));
    addItem(arquivo, "actAbrir", QStringLiteral("&Abrir pedido..."));
    QMenu *recentes = addMenu(arquivo, "mnuRecentes", QStringLiteral("Pedidos &recentes"));
    addItem(recentes, "actRecente1", QStringLiteral("Pedido 1024"));
    addItem(recentes, "actRecente2", QStringLiteral("Pedido 1023"));
    addSeparator(arquivo, "sepArquivo1");
    QAction *imprimir = addItem(arquivo, "actImprimir", QStringLiteral("&Imprimir"));
    imprimir->setEnabled(false); // nothing to print until a document is open
    addSeparator(arquivo, "sepArquivo2");
    QAction *sair = addItem(arquivo, "actSair", QStringLiteral("&Sair"));

    QMenu *cadastros = addMenu(bar, "mnuCadastros", QStringLiteral("&Cadastros"));
    addItem(cadastros, "actClientes", QStringLiteral("&Clientes"));
    addItem(cadastros, "actFornecedores", QStringLiteral("&Fornecedores"));
    QMenu *produtos = addMenu(cadastros, "mnuProdutos", QStringLiteral("&Produtos"));
    addItem(produtos, "actProdutosLista", QStringLiteral("&Lista de produtos"));
    addItem(produtos, "actProdutosPrecos", QStringLiteral("&Tabela de preços"));
    addSeparator(cadastros, "sepCadastros1");
    addItem(cadastros, "actFuncionarios", QStringLiteral("F&uncionários"));

    QMenu *relatorios = addMenu(bar, "mnuRelatorios", QStringLiteral("&Relatórios"));
    addItem(relatorios, "actVendas", QStringLiteral("&Vendas do mês"));
    QMenu *financeiro = addMenu(relatorios, "mnuFinanceiro", QStringLiteral("&Financeiro"));
    addItem(financeiro, "actContasPagar", QStringLiteral("Contas a &pagar"));
    addItem(financeiro, "actContasReceber", QStringLiteral("Contas a &receber"));
    addSeparator(financeiro, "sepFinanceiro1");
    addItem(financeiro, "actFluxoCaixa", QStringLiteral("&Fluxo de caixa"));

    QMenu *seguranca = addMenu(bar, "mnuSeguranca", QStringLiteral("&Segurança"));
    QAction *trocar = addItem(seguranca, "actTrocarUsuario", QStringLiteral("&Trocar usuário"));
    QAction *mudar = addItem(seguranca, "actMudarSenha", QStringLiteral("&Mudar senha"));
    addSeparator(seguranca, "sepSeguranca1");
    QAction *admin = addItem(seguranca, "actAdministracao", QStringLiteral("&Administração de usuários"));

    QMenu *ajuda = addMenu(bar, "mnuAjuda", QStringLiteral("Aj&uda"));
    QAction *sobre = addItem(ajuda, "actSobre", QStringLiteral("&Sobre"));

    connect(trocar, &QAction::triggered, this, &TDemoWindow::TrocarUsuarioClick);
    connect(mudar, &QAction::triggered, this, &TDemoWindow::MudarSenhaClick);
    connect(sair, &QAction::triggered, this, &QWidget::close);
    connect(sobre, &QAction::triggered, this, [] {
        dialogs().messageBox(MessageKind::Information,
                             QStringLiteral("Ostrel: demonstração de segurança de menus."), MbOk);
    });
    // The search is recursive, so it also reaches items in submenus such as actRecente1. It must
    // come after the last addItem, or later items would have no handler. Actions that open a menu
    // are skipped, as are the five items with handlers of their own, which would otherwise also
    // show the demo message. actAdministracao is among these although its handler is connected in
    // the constructor.
    for (QAction *action : bar->findChildren<QAction *>()) {
        if (!action->menu() && !action->isSeparator() && action != trocar && action != mudar
            && action != admin && action != sair && action != sobre)
            connect(action, &QAction::triggered, this, &TDemoWindow::featureClick);
    }
}

// Can be called repeatedly, since it derives everything from the component's current state. A null
// user counts as nobody logged in, which also guards the dereference below.
void TDemoWindow::showUser()
{
    const TUser *user = Ostrel1->User();
    const bool loggedIn = Ostrel1->isLoggedIn() && user;
    m_login->setVisible(!loggedIn);
    if (!loggedIn) {
        m_status->setText(QStringLiteral("Nenhum usuário"));
        return;
    }
    // Both values go into one arg call, so a "%2" inside the user name is not taken for the
    // profile's placeholder.
    m_status->setText(QStringLiteral("Usuário: %1\nPerfil: %2")
                          .arg(user->UserName, user->ProfileName));
}

void TDemoWindow::TrocarUsuarioClick()
{
    guarded([this] {
        Ostrel1->Login();
        // Runs whatever Login returned, so the label and button follow the component's actual
        // state after a cancelled attempt too.
        showUser();
    });
}

void TDemoWindow::MudarSenhaClick()
{
    guarded([this] { Ostrel1->ChangeUserPassword(); });
}

void TDemoWindow::AdministracaoClick()
{
    guarded([this] { Ostrel1->UsersAdm(); });
}

// Relies on sender(), so it has to be reached through a signal; a direct call leaves the caption
// empty. The ampersand marking the shortcut is removed from a copy of the text: "&Novo pedido" is
// shown as "Novo pedido" and the menu keeps its shortcut.
void TDemoWindow::featureClick()
{
    auto *action = qobject_cast<QAction *>(sender());
    const QString caption = action ? action->text().remove(QLatin1Char('&')) : QString();
    dialogs().messageBox(MessageKind::Information,
                         QStringLiteral("%1: função de demonstração.").arg(caption), MbOk);
}
