// The page "Diretório" of the administration window, against a throwaway
// OpenLDAP server (testdirectory.ldif), on both stores.
#include "pagesfixture.h"

#include "admin/directorypage.h"
#include "platform/db/store.h"
#include "store/directoryconfigstore.h"
#include "store/directorylinks.h"
#include "tests/support/directoryserverfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// Each test edits the widgets of the page directly, calls a click handler and then checks two
// sides: the messages that scripted collected and the configuration read back from the store.
// SetUp opens the window over two profiles and hands the page to the test, and fill gives it one
// complete, valid configuration that a test then bends to its case. Widget edits stay on the page
// until a save. Expectations about the service password warning branch on fileStore, so the same
// tests hold on either kind of store.
class DirectoryPageTest : public WithDirectoryServer<PagesFixture>
{
protected:
    void SetUp() override
    {
        WithDirectoryServer<PagesFixture>::SetUp();
        // A skip or fatal failure raised in the base SetUp returns from that function alone, so it
        // has to be checked here before the fixture is used. GoogleTest then leaves out the test
        // body, which would otherwise use a null page.
        if (IsSkipped() || HasFatalFailure())
            return;
        staff = addProfile(QStringLiteral("Staff"));
        admins = addProfile(QStringLiteral("Admins"));
        openWindow();
        page = window->tsDirectory;
        ASSERT_NE(page, nullptr);
        // The tests work on the page without switching to its tab, so it is loaded explicitly
        // here.
        page->Refresh();
    }
    odb::Store &s() { return database->store(); }
    bool fileStore() { return !odb::Store::isServerLocation(s().directory()); }

    // Fills the page for the test server, with ostrel-users -> Staff.
    void fill()
    {
        page->cbxDirEnabled->setChecked(true);
        page->edtDirUris->setText(server->ldapUri());
        page->edtCaFile->setText(server->caFile());
        page->edtBaseDn->setText(TestDirectoryServer::baseDn());
        page->edtServiceDn->setText(QStringLiteral("cn=service,") + TestDirectoryServer::baseDn());
        page->edtServicePassword->setText(QStringLiteral("service-pw"));
        page->spnTimeout->setValue(1500);
        page->sbAddGroup->click();
        // The click has just added row 0, and its cells exist from then on. The fixed index
        // assumes an empty grid, so call fill once per test, before adding other groups.
        page->gridDirGroups->item(0, 0)->setText(QStringLiteral("ostrel-users"));
        auto *combo = static_cast<QComboBox *>(page->gridDirGroups->cellWidget(0, 1));
        // Selection goes by profile identifier, not by position or name. findData gives -1 for a
        // profile the combo does not offer, which would leave the row without a profile.
        combo->setCurrentIndex(combo->findData(staff));
    }

    TDirectoryPage *page = nullptr;
    int staff = 0;
    int admins = 0;
};

} // namespace

TEST_F(DirectoryPageTest, SavesWhatItShowsAndNeverShowsTheServicePassword)
{
    EXPECT_EQ(window->PageControl->tabText(window->PageControl->indexOf(page)), QString::fromUtf8("Diretório"));
    EXPECT_EQ(page->edtUserFilter->text(), QStringLiteral("(&(objectClass=inetOrgPerson)(uid=%s))"));
    fill();
    // Drops what was collected earlier, so the exact comparison below sees the messages of this
    // save alone.
    scripted->clear();
    page->sbSaveDirectoryClick();
    // On the file store the service password is readable by whoever holds
    // the table password, and the page says so.
    QStringList said { Catalog::text(40617) };
    if (fileStore())
        said << Catalog::text(40881);
    EXPECT_EQ(scripted->texts(), said);
    const DirectoryConfig stored = DirectoryConfigStore::Read(s());
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.uris, QStringList { server->ldapUri() });
    EXPECT_EQ(stored.servicePassword, QStringLiteral("service-pw"));
    ASSERT_EQ(stored.groups.size(), 1);
    EXPECT_EQ(stored.groups.first().profileId, staff);
    // Shown again: the password box is empty, and saving keeps the password.
    page->Refresh();
    EXPECT_TRUE(page->edtServicePassword->text().isEmpty());
    EXPECT_EQ(page->edtServicePassword->echoMode(), QLineEdit::Password);
    // This save runs with an empty password box, which has to mean "unchanged" and not "erase":
    // service-pw must still be stored afterwards.
    page->sbSaveDirectoryClick();
    EXPECT_EQ(DirectoryConfigStore::Read(s()).servicePassword, QStringLiteral("service-pw"));
}

TEST_F(DirectoryPageTest, GroupOrderIsKeptAndMoved)
{
    fill();
    page->sbAddGroup->click();
    page->gridDirGroups->item(1, 0)->setText(QStringLiteral("ostrel-admins"));
    auto *combo = static_cast<QComboBox *>(page->gridDirGroups->cellWidget(1, 1));
    combo->setCurrentIndex(combo->findData(admins));
    // The move acts on the current row, so row 1 is selected first. The order goes from users,
    // admins to admins, users, and each profile must travel with its group.
    page->gridDirGroups->setCurrentCell(1, 0);
    page->sbGroupUp->click();
    page->sbSaveDirectoryClick();
    const QList<DirectoryConfig::GroupMapping> groups = DirectoryConfigStore::Read(s()).groups;
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).group, QStringLiteral("ostrel-admins"));
    EXPECT_EQ(groups.at(0).profileId, admins);
    EXPECT_EQ(groups.at(1).profileId, staff);
}

TEST_F(DirectoryPageTest, InvalidSettingsAreRefusedAndStoreNothing)
{
    fill();
    // Unlike the default filter, this one has no %s where the typed user name would go.
    page->edtUserFilter->setText(QStringLiteral("(uid=alice)"));
    scripted->clear();
    page->sbSaveDirectoryClick();
    ASSERT_EQ(scripted->texts().size(), 1);
    // Formatting with an empty argument leaves the fixed start of the message, so the check does
    // not depend on the reason that follows it.
    EXPECT_TRUE(scripted->texts().first().startsWith(Catalog::format(40618, QString())));
    // fill had ticked the enabling box, so a save that got through would make this true.
    EXPECT_FALSE(DirectoryConfigStore::IsEnabled(s()));
}

// "Testar" runs on what the page shows (saved or not) and says what worked.
TEST_F(DirectoryPageTest, TestTellsWhatWorked)
{
    fill();
    // With a service account the steps are reported separately: carol's wrong password still comes
    // with the answer about her groups.
    const struct {
        const char *name;
        QString person;
        QString password;
        QString caFile;
        QStringList lines; // catalog texts the message holds
    } cases[] = {
        { "all good", QStringLiteral("bob"), QStringLiteral("bob-pw"), server->caFile(),
            { Catalog::text(40613), Catalog::format(40615, QStringLiteral("Staff")) } },
        { "wrong password, no group", QStringLiteral("carol"), QStringLiteral("bad"), server->caFile(),
            { Catalog::text(40614), Catalog::text(40616) } },
        { "unknown", QStringLiteral("nobody"), QStringLiteral("x"), server->caFile(),
            { Catalog::format(40612, QStringLiteral("nobody")) } },
        { "wrong CA", QStringLiteral("bob"), QStringLiteral("bob-pw"), server->otherCaFile(),
            { Catalog::text(40601) } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every pass, because the last case swaps in another CA file while the remaining
        // settings stay as fill left them.
        page->edtCaFile->setText(c.caFile);
        scripted->clear();
        // Queued before the click, in the order they are asked for: the person, then the password.
        scripted->answerInputs({ c.person, c.password });
        page->sbTestDirectoryClick();
        ASSERT_EQ(scripted->texts().size(), 1);
        for (const QString &line : c.lines)
            EXPECT_TRUE(scripted->texts().first().contains(line)) << qPrintable(scripted->texts().first());
    }
    EXPECT_FALSE(DirectoryConfigStore::IsEnabled(s())) << "testing stores nothing";
}

// Binding as the person: no service account, so no warning, and "Testar"
// binds with the name the template makes; a service account typed in
// brings the warning back on the file store.
TEST_F(DirectoryPageTest, PersonBindNeedsNoServiceAccountAndAServiceAccountIsWarnedAbout)
{
    fill();
    page->edtServiceDn->clear();
    page->edtServicePassword->clear();
    page->edtBindTemplate->setText(QStringLiteral("uid=%s,ou=people,") + TestDirectoryServer::baseDn());
    // The warning reacts to the edits themselves, before anything is saved.
    EXPECT_TRUE(page->lblServiceWarning->isHidden());
    scripted->clear();
    page->sbSaveDirectoryClick();
    EXPECT_EQ(scripted->texts(), QStringList(Catalog::text(40617)));
    EXPECT_TRUE(DirectoryConfigStore::Read(s()).bindsAsPerson());
    EXPECT_EQ(page->edtBindTemplate->text(), QStringLiteral("uid=%s,ou=people,") + TestDirectoryServer::baseDn());
    EXPECT_EQ(page->lblServiceWarning->text(), Catalog::text(40881));

    // Here the person's own bind comes first, so a wrong password and an unknown name end in the
    // same text, 40883. For bob the template gives uid=bob,ou=people, followed by the base DN.
    const struct {
        const char *name;
        QString person;
        QString password;
        QStringList lines;
    } cases[] = {
        { "all good", QStringLiteral("bob"), QStringLiteral("bob-pw"),
            { Catalog::format(40611, QStringLiteral("uid=bob,ou=people,") + TestDirectoryServer::baseDn()),
                Catalog::text(40613), Catalog::format(40615, QStringLiteral("Staff")) } },
        { "wrong password", QStringLiteral("bob"), QStringLiteral("bad"), { Catalog::text(40883) } },
        { "unknown", QStringLiteral("nobody"), QStringLiteral("x"), { Catalog::text(40883) } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scripted->clear();
        scripted->answerInputs({ c.person, c.password });
        page->sbTestDirectoryClick();
        ASSERT_EQ(scripted->texts().size(), 1);
        for (const QString &line : c.lines)
            EXPECT_TRUE(scripted->texts().first().contains(line)) << qPrintable(scripted->texts().first());
    }

    page->edtServiceDn->setText(QStringLiteral("cn=service,") + TestDirectoryServer::baseDn());
    page->edtServicePassword->setText(QStringLiteral("service-pw"));
    EXPECT_EQ(page->lblServiceWarning->isHidden(), !fileStore());
    scripted->clear();
    page->sbSaveDirectoryClick();
    EXPECT_EQ(scripted->texts().contains(Catalog::text(40881)), fileStore());
    page->Refresh();
    // Refresh empties the password box, so the warning has to come back without a typed password.
    EXPECT_EQ(page->lblServiceWarning->isHidden(), !fileStore());
}

// The users page offers no password for a directory user and names the
// directory person instead; a store user keeps the password button.
TEST_F(DirectoryPageTest, UsersPageShowsDirectoryUsersWithoutPassword)
{
    addUser(QStringLiteral("ana"), staff);
    addUser(QStringLiteral("beto"), staff);
    // Only ana gets a link. The directory name differs from the store name, which shows which of
    // the two the label uses.
    DirectoryLinks::Add(s(), QStringLiteral("uuid-ana"), QStringLiteral("ana"), QStringLiteral("ana.souza.longname"));
    for (const auto &[name, directory] : { std::pair { QStringLiteral("ana"), true }, std::pair { QStringLiteral("beto"), false } }) {
        SCOPED_TRACE(name.toStdString());
        // The users table must stand on the user before the data page is entered, since the page
        // shows the current row.
        ASSERT_TRUE(module->tblUsers->findKey({ name }));
        window->tsUsersDataEnter();
        // The data page itself need not be shown: what counts is what the
        // page would show.
        EXPECT_EQ(window->btnChangePassword->isHidden(), directory);
        EXPECT_EQ(window->lblDirectoryUser->isHidden(), !directory);
        if (directory) {
            EXPECT_EQ(window->lblDirectoryUser->text(), Catalog::format(40607, QStringLiteral("ana.souza.longname")));
        }
        // Leaves the data page before the next pass moves the table to another user.
        window->tsUsersDataExit();
    }
}
