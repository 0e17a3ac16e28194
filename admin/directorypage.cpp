/*
 * Shows the stored directory configuration as a form, saves it and tries it out against the
 * directory. Refresh() fills the controls from the store, and CurrentConfig() reads them back into
 * a configuration; saving, testing and the service password warning all work from that result, so
 * a test covers edits not yet saved. The group mappings live only in the grid's rows, as a text
 * item and a combo box, and groups() collects them in row order. m_storedServicePassword links the
 * two directions, because the stored password is never put into its edit box.
 */
#include "admin/directorypage.h"

#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/dialogs/dialogservice.h"
#include "platform/exception.h"
#include "store/directoryauthenticator.h"
#include "store/directoryconfigstore.h"
#include "texts/catalog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Returns the widget it names, so that creating, naming and assigning fit in one statement. The
// names matter beyond lookup: the labels' names are derived from them.
template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The profiles, by description, for the group list's combo boxes.
QList<QPair<QString, int>> profiles(odb::Store &store)
{
    QList<QPair<QString, int>> out;
    odb::Statement st(store, QStringLiteral("SELECT PROF_DESCRIPTION, PROF_ID FROM Profiles ORDER BY PROF_DESCRIPTION"));
    while (st.step())
        out.append({ st.value(0, odb::FieldType::String).toString(), st.value(1, odb::FieldType::Integer).toInt() });
    return out;
}

// The busy cursor while the directory is asked.
struct Busy {
    // Tied to a scope, so the busy state also ends when the directory call throws.
    Busy() { dialogs().setBusy(true); }
    ~Busy() { dialogs().setBusy(false); }
};

} // namespace

// Builds the controls and connects them, but sets no texts and reads nothing: SetCaptions()
// supplies the texts and the first show event loads the values.
TDirectoryPage::TDirectoryPage(odb::Store *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("tsDirectory"));
    cbxDirEnabled = named(new QCheckBox(this), "cbxDirEnabled");
    edtDirUris = named(new QLineEdit(this), "edtDirUris");
    cbxStartTls = named(new QCheckBox(this), "cbxStartTls");
    cbxAllowPlain = named(new QCheckBox(this), "cbxAllowPlain");
    edtCaFile = named(new QLineEdit(this), "edtCaFile");
    edtBaseDn = named(new QLineEdit(this), "edtBaseDn");
    edtUserFilter = named(new QLineEdit(this), "edtUserFilter");
    edtDisplayAttr = named(new QLineEdit(this), "edtDisplayAttr");
    edtIdAttr = named(new QLineEdit(this), "edtIdAttr");
    edtMemberAttr = named(new QLineEdit(this), "edtMemberAttr");
    edtGroupFilter = named(new QLineEdit(this), "edtGroupFilter");
    edtBindTemplate = named(new QLineEdit(this), "edtBindTemplate");
    edtServiceDn = named(new QLineEdit(this), "edtServiceDn");
    edtServicePassword = named(new QLineEdit(this), "edtServicePassword");
    edtServicePassword->setEchoMode(QLineEdit::Password);
    spnTimeout = named(new QSpinBox(this), "spnTimeout");
    // Milliseconds. setValue() clamps to this range, so a stored 50 is shown as 100 and would be
    // saved as 100.
    spnTimeout->setRange(100, 120000);
    spnTimeout->setSingleStep(500);
    lblServiceWarning = named(new QLabel(this), "lblServiceWarning");
    lblServiceWarning->setWordWrap(true);
    lblServiceWarning->hide();
    gridDirGroups = named(new QTableWidget(0, 2, this), "gridDirGroups");
    gridDirGroups->verticalHeader()->hide();
    // Group and profile share the width, so neither header is cut.
    gridDirGroups->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    gridDirGroups->setSelectionBehavior(QAbstractItemView::SelectRows);
    sbAddGroup = named(new QPushButton(this), "sbAddGroup");
    sbRemoveGroup = named(new QPushButton(this), "sbRemoveGroup");
    sbGroupUp = named(new QPushButton(this), "sbGroupUp");
    sbGroupDown = named(new QPushButton(this), "sbGroupDown");
    sbSaveDirectory = named(new QPushButton(this), "sbSaveDirectory");
    sbTestDirectory = named(new QPushButton(this), "sbTestDirectory");

    auto *form = new QFormLayout;
    // The order here fixes the order of m_labels, and SetCaptions() pairs its text numbers with
    // the labels by position. A field added or moved here needs the same change there.
    const QList<QWidget *> fields { edtDirUris, edtCaFile, edtBaseDn, edtUserFilter, edtDisplayAttr, edtIdAttr,
        edtMemberAttr, edtGroupFilter, edtBindTemplate, edtServiceDn, edtServicePassword, spnTimeout };
    form->addRow(cbxDirEnabled);
    for (QWidget *field : fields) {
        auto *label = new QLabel(this);
        // Replaces the three-letter prefix: edtDirUris gets lblDirUris, spnTimeout gets
        // lblTimeout.
        label->setObjectName(QStringLiteral("lbl") + field->objectName().mid(3));
        label->setBuddy(field);
        m_labels << label;
        form->addRow(label, field);
    }
    // Row 0 is the enabling check box and row 1 the addresses, so the two check boxes land right
    // below the addresses and the CA file moves to row 4. The second index counts the row just
    // inserted.
    form->insertRow(2, cbxStartTls);
    form->insertRow(3, cbxAllowPlain);
    auto *groupButtons = new QHBoxLayout;
    for (QPushButton *b : { sbAddGroup, sbRemoveGroup, sbGroupUp, sbGroupDown })
        groupButtons->addWidget(b);
    groupButtons->addStretch(1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(sbTestDirectory);
    actions->addWidget(sbSaveDirectory);
    auto *page = new QVBoxLayout(this);
    page->addLayout(form);
    page->addWidget(lblServiceWarning);
    page->addWidget(gridDirGroups, 1);
    page->addLayout(groupButtons);
    page->addLayout(actions);

    // Slots catch what they call: nothing crosses the event loop.
    auto guarded = [](auto fn) {
        // fn is captured by copy because the connection outlives the constructor in which the
        // lambda was made.
        return [fn] {
            try {
                fn();
            } catch (const std::exception &error) {
                dialogs().showException(error);
            }
        };
    };
    connect(sbSaveDirectory, &QPushButton::clicked, this, guarded([this] { sbSaveDirectoryClick(); }));
    connect(sbTestDirectory, &QPushButton::clicked, this, guarded([this] { sbTestDirectoryClick(); }));
    // A new row starts with no group name and with 0, which selects the first profile when none
    // has that id. Until a name is typed, groups() leaves the row out.
    connect(sbAddGroup, &QPushButton::clicked, this, guarded([this] { addGroupRow(QString(), 0); }));
    connect(sbRemoveGroup, &QPushButton::clicked, this, [this] {
        if (gridDirGroups->currentRow() >= 0)
            gridDirGroups->removeRow(gridDirGroups->currentRow());
    });
    connect(sbGroupUp, &QPushButton::clicked, this, [this] { moveGroup(-1); });
    connect(sbGroupDown, &QPushButton::clicked, this, [this] { moveGroup(1); });
    // Both boxes feed the warning, so it follows the typing and does not wait for a save.
    for (QLineEdit *edit : { edtServiceDn, edtServicePassword })
        connect(edit, &QLineEdit::textChanged, this, guarded([this] { showServiceWarning(); }));
}

void TDirectoryPage::SetCaptions()
{
    cbxDirEnabled->setText(Catalog::text(40631));
    cbxStartTls->setText(Catalog::text(40633));
    cbxAllowPlain->setText(Catalog::text(40634));
    // One number for each entry of m_labels, in the order of the constructor's field list: the
    // ninth, 40880, belongs to edtBindTemplate. The loop runs over m_labels, so a shorter array
    // would be read past its end.
    const int texts[] = { 40632, 40635, 40636, 40637, 40638, 40639, 40640, 40641, 40880, 40642, 40643, 40644 };
    for (int i = 0; i < m_labels.size(); ++i)
        m_labels.at(i)->setText(Catalog::text(texts[i]));
    edtServicePassword->setPlaceholderText(Catalog::text(40624));
    gridDirGroups->setHorizontalHeaderLabels({ Catalog::text(40645), Catalog::text(40646) });
    sbAddGroup->setText(Catalog::text(40625));
    sbRemoveGroup->setText(Catalog::text(40626));
    sbGroupUp->setText(Catalog::text(40627));
    sbGroupDown->setText(Catalog::text(40628));
    sbSaveDirectory->setText(Catalog::text(40647));
    sbTestDirectory->setText(Catalog::text(40648));
    lblServiceWarning->setText(Catalog::text(40881));
}

void TDirectoryPage::showServiceWarning()
{
    // Judges the form as it stands, unsaved edits included, not the configuration in the store.
    lblServiceWarning->setVisible(DirectoryConfigStore::KeepsServicePassword(*m_store, CurrentConfig()));
}

void TDirectoryPage::showEvent(QShowEvent *event)
{
    // Each show event reloads the form, so edits left unsaved are replaced by the stored values.
    // Errors are caught here because Qt calls this handler from its event processing.
    QWidget::showEvent(event);
    try {
        Refresh();
    } catch (const std::exception &error) {
        dialogs().showException(error);
    }
}

void TDirectoryPage::addGroupRow(const QString &group, int profileId)
{
    const int row = gridDirGroups->rowCount();
    gridDirGroups->insertRow(row);
    gridDirGroups->setItem(row, 0, new QTableWidgetItem(group));
    auto *combo = new QComboBox(gridDirGroups);
    // Each entry carries the profile's id as its data; the description is only what is displayed,
    // so findData() and groups() work with ids.
    for (const auto &p : profiles(*m_store))
        combo->addItem(p.first, p.second);
    // findData() gives -1 for an id that is not in the list, and qMax turns that into the first
    // profile. With no profiles at all the combo box keeps index -1.
    combo->setCurrentIndex(qMax(0, combo->findData(profileId)));
    gridDirGroups->setCellWidget(row, 1, combo);
}

void TDirectoryPage::moveGroup(int by)
{
    QList<DirectoryConfig::GroupMapping> list = groups();
    const int from = gridDirGroups->currentRow();
    const int to = from + by;
    // from needs its own test: with no current row it is -1, and moving down would give the
    // valid-looking target 0. Moving the first row up gives -1 and changes nothing.
    if (from < 0 || to < 0 || to >= list.size())
        return;
    list.swapItemsAt(from, to);
    gridDirGroups->setRowCount(0);
    for (const DirectoryConfig::GroupMapping &m : list)
        addGroupRow(m.group, m.profileId);
    gridDirGroups->setCurrentCell(to, 0);
}

QList<DirectoryConfig::GroupMapping> TDirectoryPage::groups() const
{
    QList<DirectoryConfig::GroupMapping> out;
    for (int row = 0; row < gridDirGroups->rowCount(); ++row) {
        const QTableWidgetItem *item = gridDirGroups->item(row, 0);
        const QString group = item ? item->text().trimmed() : QString();
        const auto *combo = qobject_cast<QComboBox *>(gridDirGroups->cellWidget(row, 1));
        // A row counts only with a group name and a chosen profile. A name of blanks alone is
        // empty after trimming, and a combo box without entries has index -1; such rows are
        // dropped without a message.
        if (!group.isEmpty() && combo && combo->currentIndex() >= 0)
            out.append({ group, combo->currentData().toInt() });
    }
    return out;
}

void TDirectoryPage::Refresh()
{
    const DirectoryConfig c = DirectoryConfigStore::Read(*m_store);
    // Set before the controls change: filling the service boxes can trigger the warning, which
    // goes through CurrentConfig() and needs this value.
    m_storedServicePassword = c.servicePassword;
    cbxDirEnabled->setChecked(c.enabled);
    edtDirUris->setText(c.uris.join(QLatin1Char(' ')));
    cbxStartTls->setChecked(c.startTls);
    cbxAllowPlain->setChecked(c.allowPlain);
    edtCaFile->setText(c.caFile);
    edtBaseDn->setText(c.baseDn);
    edtUserFilter->setText(c.userFilter);
    edtDisplayAttr->setText(c.displayAttribute);
    edtIdAttr->setText(c.idAttribute);
    edtMemberAttr->setText(c.memberAttribute);
    edtGroupFilter->setText(c.groupFilter);
    edtBindTemplate->setText(c.bindTemplate);
    edtServiceDn->setText(c.serviceDn);
    // The box stays empty even when a password is stored; CurrentConfig() takes empty to mean the
    // stored one.
    edtServicePassword->clear();
    spnTimeout->setValue(c.timeoutMs);
    // Drops the earlier rows with their combo boxes, so that a reload does not add the mappings a
    // second time.
    gridDirGroups->setRowCount(0);
    for (const DirectoryConfig::GroupMapping &m : c.groups)
        addGroupRow(m.group, m.profileId);
    // Called directly because textChanged is not emitted when the texts stay the same, and any
    // call made while the form was filling saw it half loaded.
    showServiceWarning();
}

DirectoryConfig TDirectoryPage::CurrentConfig() const
{
    DirectoryConfig c;
    c.enabled = cbxDirEnabled->isChecked();
    // The counterpart of the join in Refresh(). Empty parts are skipped, so extra blanks between
    // two addresses still give two entries.
    c.uris = edtDirUris->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    c.startTls = cbxStartTls->isChecked();
    c.allowPlain = cbxAllowPlain->isChecked();
    c.caFile = edtCaFile->text().trimmed();
    c.baseDn = edtBaseDn->text().trimmed();
    c.userFilter = edtUserFilter->text().trimmed();
    c.displayAttribute = edtDisplayAttr->text().trimmed();
    c.idAttribute = edtIdAttr->text().trimmed();
    c.memberAttribute = edtMemberAttr->text().trimmed();
    c.groupFilter = edtGroupFilter->text().trimmed();
    c.bindTemplate = edtBindTemplate->text().trimmed();
    c.serviceDn = edtServiceDn->text().trimmed();
    // An empty box keeps the stored password. Typed text is taken as it is, without the trimming
    // the other texts get, since blanks can be part of a password.
    c.servicePassword =
        edtServicePassword->text().isEmpty() ? m_storedServicePassword : edtServicePassword->text();
    c.timeoutMs = spnTimeout->value();
    c.groups = groups();
    return c;
}

void TDirectoryPage::sbSaveDirectoryClick()
{
    const DirectoryConfig c = CurrentConfig();
    // An empty string means that no problem was found. Otherwise the text is shown and nothing is
    // written, and the form keeps the edits for correction.
    const QString problem = DirectoryConfigStore::Problem(c);
    if (!problem.isEmpty()) {
        dialogs().messageBox(MessageKind::Warning, Catalog::format(40618, problem), MbOk);
        return;
    }
    DirectoryConfigStore::Save(*m_store, c);
    // Reading back makes a newly typed password the stored one and clears its box, so the next
    // CurrentConfig() starts from what was saved.
    Refresh();
    dialogs().messageBox(MessageKind::Information, Catalog::text(40617), MbOk);
    if (DirectoryConfigStore::KeepsServicePassword(*m_store, c))
        dialogs().messageBox(MessageKind::Warning, Catalog::text(40881), MbOk);
}

void TDirectoryPage::sbTestDirectoryClick()
{
    QString name;
    // Cancelling or leaving the name empty ends the test before the directory is asked.
    if (!dialogs().inputBox(Catalog::text(40629), Catalog::text(40649), name, false) || name.isEmpty())
        return;
    QString password;
    if (!dialogs().inputBox(Catalog::text(40629), Catalog::format(40623, name), password, true))
        return;
    const DirectoryConfig config = CurrentConfig();
    DirectoryAuthenticator::TestResult r;
    {
        // The inner scope ends the busy state before the result's message box opens.
        Busy busy;
        r = DirectoryAuthenticator::test(config, name, password);
    }
    using Problem = DirectoryAuthenticator::Problem;
    QStringList lines;
    // A person who was found, or an ambiguous name, proves that the directory answered, even when
    // a later step reported a problem. Without either, only Problem::None counts as reached, and
    // the report holds just the problem's line.
    const bool reached = r.problem == Problem::None || r.problem == Problem::Ambiguous || r.found;
    if (reached)
        lines << Catalog::format(40610, config.uris.join(QLatin1Char(' ')));
    switch (r.problem) {
    case Problem::None:
        break;
    case Problem::Unavailable:
        lines << Catalog::text(40600);
        break;
    case Problem::TlsFailed:
        lines << Catalog::text(40601);
        break;
    case Problem::ServiceRefused:
        lines << Catalog::text(40602);
        break;
    case Problem::Ambiguous:
        lines << Catalog::format(40605, name);
        break;
    case Problem::Failed:
        lines << Catalog::text(40606);
        break;
    }
    // With bindsAsPerson set and nobody found, this text takes the place of the plain line that
    // the name was not found.
    if (reached && r.bindsAsPerson && !r.found) {
        lines << Catalog::text(40883);
    } else if (reached && r.problem != Problem::Ambiguous) {
        // An ambiguous name already has its own line from the switch, so no found or not found
        // line is added for it.
        lines << (r.found ? Catalog::format(40611, r.person.dn) : Catalog::format(40612, name));
        if (r.found) {
            lines << Catalog::text(r.bound ? 40613 : 40614);
            QString profile;
            for (const auto &p : profiles(*m_store))
                if (p.second == r.profileId)
                    profile = p.first;
            // A profileId of 0 means that no profile was assigned. An id that is missing from the
            // profile list leaves the name in the text empty.
            lines << (r.profileId ? Catalog::format(40615, profile) : Catalog::text(40616));
        }
    }
    // The test passes only if the person was found, the bind succeeded and a profile resulted. A
    // person who is found and bound but has profileId 0 still gets the warning icon.
    const bool passed = r.found && r.bound && r.profileId != 0;
    dialogs().messageBox(passed ? MessageKind::Information : MessageKind::Warning, lines.join(QLatin1Char('\n')),
        MbOk);
}
