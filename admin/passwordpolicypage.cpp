/*
 * Shows and saves two separate sets of settings: the password policy with the profiles' minimum
 * lengths, and the site policy. The constructor builds the controls once; each show event then
 * runs Refresh, which reads the store and overwrites what the controls hold. Each save button
 * collects its own controls into a policy object, checks it, writes it and reads the store back,
 * so the page ends up showing what was stored. The profile grid carries the profile ids itself,
 * which ties LoadProfiles to SaveProfileMinimums.
 */
#include "admin/passwordpolicypage.h"

#include "platform/db/field.h"
#include "platform/db/store.h"
#include "platform/dialogs/dialogservice.h"
#include "store/passwordpolicystore.h"
#include "store/securitytables.h"
#include "store/sitepolicy.h"
#include "texts/catalog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// QSpinBox keeps its value within low and high, both for typing and for setValue, so value() never
// leaves that range.
QSpinBox *spin(QWidget *parent, const char *name, int low, int high)
{
    auto *box = named(new QSpinBox(parent), name);
    box->setRange(low, high);
    return box;
}

// The labels of the site settings, in the order of SitePolicy::Setting.
const int SiteSettingLabels[SitePolicy::SettingCount] = {40841, 40842, 40843, 40844, 40845, 40846, 40847};
// The fields take any count up to this; whether it is in range is the
// policy's to tell when saved, in the same words as the command-line tool.
constexpr int LargestTyped = 99999;

} // namespace

// Builds controls, layouts and connections, but reads nothing from the store; the values arrive
// with the first Refresh.
TPasswordPolicyPage::TPasswordPolicyPage(odb::Store *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("tsPasswordPolicy"));
    const int longest = PasswordPolicy::longest();
    spnMinLength = spin(this, "spnMinLength", PasswordPolicy::ShortestMinimum, longest);
    lblMinLength = named(new QLabel(this), "lblMinLength");
    lblLongest = named(new QLabel(this), "lblLongest");
    spnMinClasses = spin(this, "spnMinClasses", 1, 4);
    lblMinClasses = named(new QLabel(this), "lblMinClasses");
    spnMaxRepeat = spin(this, "spnMaxRepeat", 0, longest);
    lblMaxRepeat = named(new QLabel(this), "lblMaxRepeat");
    cbxDictCheck = named(new QCheckBox(this), "cbxDictCheck");
    cbxUserCheck = named(new QCheckBox(this), "cbxUserCheck");
    cbxProfileMinimum = named(new QCheckBox(this), "cbxProfileMinimum");
    cbxChangeWhenStricter = named(new QCheckBox(this), "cbxChangeWhenStricter");
    lblSiteWords = named(new QLabel(this), "lblSiteWords");
    edtSiteWords = named(new QPlainTextEdit(this), "edtSiteWords");
    lblProfileMinimums = named(new QLabel(this), "lblProfileMinimums");
    gridProfileMinimums = named(new QTableWidget(0, 2, this), "gridProfileMinimums");
    gridProfileMinimums->verticalHeader()->hide();
    gridProfileMinimums->horizontalHeader()->setStretchLastSection(true);
    gridProfileMinimums->setSelectionMode(QAbstractItemView::NoSelection);
    sbSavePolicy = named(new QPushButton(this), "sbSavePolicy");
    lblMinLength->setBuddy(spnMinLength);
    lblMinClasses->setBuddy(spnMinClasses);
    lblMaxRepeat->setBuddy(spnMaxRepeat);
    lblSiteWords->setBuddy(edtSiteWords);
    lblProfileMinimums->setBuddy(gridProfileMinimums);

    auto *fields = new QGridLayout;
    // A label uses row and its field row++, so the pair shares a line: 0 holds the minimum length,
    // 1 the note on the longest password across both columns, 2 the classes, 3 the repeats. The
    // row stretch then falls on the empty row 4.
    int row = 0;
    fields->addWidget(lblMinLength, row, 0);
    fields->addWidget(spnMinLength, row++, 1);
    fields->addWidget(lblLongest, row++, 0, 1, 2);
    fields->addWidget(lblMinClasses, row, 0);
    fields->addWidget(spnMinClasses, row++, 1);
    fields->addWidget(lblMaxRepeat, row, 0);
    fields->addWidget(spnMaxRepeat, row++, 1);
    // The fields stay at the top; the switches below them span the page,
    // so their sentences are never cut.
    fields->setRowStretch(row, 1);
    fields->setColumnStretch(0, 1);
    auto *switches = new QVBoxLayout;
    for (QCheckBox *box : {cbxDictCheck, cbxUserCheck, cbxProfileMinimum, cbxChangeWhenStricter})
        switches->addWidget(box);
    lblLongest->setWordWrap(true);
    for (QLabel *label : {lblMinLength, lblMinClasses, lblMaxRepeat})
        label->setWordWrap(true);

    auto *lists = new QVBoxLayout;
    lists->addWidget(lblSiteWords);
    lists->addWidget(edtSiteWords, 1);
    lists->addWidget(lblProfileMinimums);
    lists->addWidget(gridProfileMinimums, 1);

    auto *columns = new QHBoxLayout;
    columns->addLayout(fields, 1);
    columns->addLayout(lists, 1);
    auto *page = new QVBoxLayout(this);
    page->addLayout(columns, 1);
    page->addLayout(switches);
    // This call also creates sbSaveSitePolicy and the arrays of site labels and fields, so it has
    // to come before the connect for that button and before SetCaptions.
    page->addWidget(buildSitePolicyGroup());
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(sbSavePolicy);
    page->addLayout(buttons);

    connect(sbSavePolicy, &QPushButton::clicked, this,
            [this] { guarded([this] { sbSavePolicyClick(); }); });
    connect(sbSaveSitePolicy, &QPushButton::clicked, this,
            [this] { guarded([this] { sbSaveSitePolicyClick(); }); });
    // The profiles' own minimums count only when the policy allows them.
    connect(cbxProfileMinimum, &QCheckBox::toggled, gridProfileMinimums, &QWidget::setEnabled);
    SetCaptions();
}

// Sets texts only and leaves the values alone, so it can be called again later. It needs every
// control in place, the site group's included.
void TPasswordPolicyPage::SetCaptions()
{
    using Catalog::text;
    lblMinLength->setText(text(40401));
    lblLongest->setText(Catalog::format(40409, QString::number(PasswordPolicy::longest())));
    lblMinClasses->setText(text(40402));
    lblMaxRepeat->setText(text(40403));
    cbxDictCheck->setText(text(40404));
    cbxUserCheck->setText(text(40405));
    cbxProfileMinimum->setText(text(40407));
    cbxChangeWhenStricter->setText(text(40408));
    lblSiteWords->setText(text(40406));
    lblProfileMinimums->setText(text(40413));
    gridProfileMinimums->setHorizontalHeaderLabels({text(40414), text(40415)});
    sbSavePolicy->setText(text(40410));
    grpSitePolicy->setTitle(text(40840));
    for (int i = 0; i < SitePolicy::SettingCount; ++i)
        lblSiteSettings[i]->setText(text(SiteSettingLabels[i]));
    sbSaveSitePolicy->setText(text(40848));
    sbSaveSitePolicy->setToolTip(text(40849));
}

QGroupBox *TPasswordPolicyPage::buildSitePolicyGroup()
{
    grpSitePolicy = named(new QGroupBox(this), "grpSitePolicy");
    auto *form = new QFormLayout(grpSitePolicy);
    for (int i = 0; i < SitePolicy::SettingCount; ++i) {
        // The property name gives the object names, so a setting called LockoutThreshold gets
        // spnLockoutThreshold and lblLockoutThreshold. The joined byte array is a temporary that
        // lives until the end of its statement, long enough for named() to copy it into a QString.
        const QByteArray property = SitePolicy::propertyName(SitePolicy::Setting(i)).toLatin1();
        spnSiteSettings[i] = spin(grpSitePolicy, ("spn" + property).constData(), 0, LargestTyped);
        lblSiteSettings[i] = named(new QLabel(grpSitePolicy), ("lbl" + property).constData());
        lblSiteSettings[i]->setBuddy(spnSiteSettings[i]);
        lblSiteSettings[i]->setWordWrap(true);
        form->addRow(lblSiteSettings[i], spnSiteSettings[i]);
    }
    sbSaveSitePolicy = named(new QPushButton(grpSitePolicy), "sbSaveSitePolicy");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(sbSaveSitePolicy);
    form->addRow(buttons);
    return grpSitePolicy;
}

void TPasswordPolicyPage::ShowSitePolicy()
{
    // Reads the policy once and spreads it over the fields; the array index is the setting's
    // number, as in buildSitePolicyGroup and TypedSitePolicy.
    const SitePolicy stored = SitePolicyStore::Read(*m_store);
    for (int i = 0; i < SitePolicy::SettingCount; ++i)
        spnSiteSettings[i]->setValue(stored.value(SitePolicy::Setting(i)));
}

SitePolicy TPasswordPolicyPage::TypedSitePolicy() const
{
    SitePolicy typed;
    for (int i = 0; i < SitePolicy::SettingCount; ++i)
        typed.setValue(SitePolicy::Setting(i), spnSiteSettings[i]->value());
    return typed;
}

void TPasswordPolicyPage::sbSaveSitePolicyClick()
{
    const SitePolicy typed = TypedSitePolicy();
    // The settings are judged together before anything is written, so one bad value holds back all
    // of them.
    const QString problem = typed.problem();
    if (!problem.isEmpty()) {
        // The fields keep what was typed, so that one value can be mended.
        dialogs().messageBox(MessageKind::Warning, Catalog::format(40851, problem), MbOk);
        return;
    }
    SitePolicyStore::Write(*m_store, typed);
    // Reads the settings back, so the fields show the stored state before success is reported.
    ShowSitePolicy();
    dialogs().messageBox(MessageKind::Information, Catalog::text(40850), MbOk);
}

void TPasswordPolicyPage::showEvent(QShowEvent *event)
{
    // Input that was not saved is replaced here, since every show event loads the stored values
    // again.
    QWidget::showEvent(event);
    guarded([this] { Refresh(); });
}

void TPasswordPolicyPage::Refresh()
{
    const PasswordPolicy policy = PasswordPolicyStore::Read(*m_store);
    spnMinLength->setValue(policy.minLength);
    spnMinClasses->setValue(policy.minClasses);
    spnMaxRepeat->setValue(policy.maxRepeat);
    cbxDictCheck->setChecked(policy.dictionaryCheck);
    cbxUserCheck->setChecked(policy.userCheck);
    cbxProfileMinimum->setChecked(policy.profileMinimum);
    cbxChangeWhenStricter->setChecked(policy.changeWhenStricter);
    edtSiteWords->setPlainText(policy.siteWordsText());
    LoadProfiles();
    // toggled fires only when the check state changes. If the box is unchecked and the stored
    // policy has it off, setChecked emits nothing and the grid would stay enabled, so its state is
    // set here as well.
    gridProfileMinimums->setEnabled(policy.profileMinimum);
    ShowSitePolicy();
}

void TPasswordPolicyPage::LoadProfiles()
{
    const QMap<int, int> minimums = PasswordPolicyStore::ProfileMinimums(*m_store);
    // Dropping all rows first also removes their spin boxes, so a repeated Refresh does not pile
    // up duplicates.
    gridProfileMinimums->setRowCount(0);
    odb::Statement st(*m_store, QStringLiteral("SELECT PROF_ID, PROF_DESCRIPTION FROM Profiles"
                                               " ORDER BY PROF_ID"));
    while (st.step()) {
        const int id = st.value(0, odb::FieldType::Integer).toInt();
        const int row = gridProfileMinimums->rowCount();
        gridProfileMinimums->insertRow(row);
        auto *name = new QTableWidgetItem(st.value(1, odb::FieldType::String).toString());
        // Enabled without the editable flag: the description can be read but not changed here.
        name->setFlags(Qt::ItemIsEnabled);
        // The id travels with the name cell; SaveProfileMinimums reads it from there, so row order
        // does not matter when saving.
        name->setData(Qt::UserRole, id);
        gridProfileMinimums->setItem(row, 0, name);
        auto *minimum = spin(gridProfileMinimums, "spnProfileMinimum", 0, PasswordPolicy::longest());
        // A profile without an entry in the map gets 0, the default of QMap::value.
        minimum->setValue(minimums.value(id));
        // The table takes ownership of the spin box. All rows use the same object name, so a box
        // is found by its row and not by its name.
        gridProfileMinimums->setCellWidget(row, 1, minimum);
    }
}

// Takes every value from the controls and none from the store, so unsaved input is included. The
// profiles' minimums are not part of the result; they go through SaveProfileMinimums.
PasswordPolicy TPasswordPolicyPage::CurrentPolicy() const
{
    PasswordPolicy policy;
    policy.minLength = spnMinLength->value();
    policy.minClasses = spnMinClasses->value();
    policy.maxRepeat = spnMaxRepeat->value();
    policy.dictionaryCheck = cbxDictCheck->isChecked();
    policy.userCheck = cbxUserCheck->isChecked();
    policy.profileMinimum = cbxProfileMinimum->isChecked();
    policy.changeWhenStricter = cbxChangeWhenStricter->isChecked();
    policy.siteWords = PasswordPolicy::parseWords(edtSiteWords->toPlainText());
    return policy;
}

void TPasswordPolicyPage::SaveProfileMinimums()
{
    // Every row is written, zeros included, and also while the grid is disabled, so switching the
    // profile minimums off does not discard the numbers.
    for (int row = 0; row < gridProfileMinimums->rowCount(); ++row) {
        const int id = gridProfileMinimums->item(row, 0)->data(Qt::UserRole).toInt();
        // The cast relies on LoadProfiles having put a QSpinBox into column 1 of each row; another
        // widget type there must change this line too.
        const auto *minimum = static_cast<QSpinBox *>(gridProfileMinimums->cellWidget(row, 1));
        PasswordPolicyStore::SetProfileMinimum(*m_store, id, minimum->value());
    }
}

void TPasswordPolicyPage::sbSavePolicyClick()
{
    const PasswordPolicy policy = CurrentPolicy();
    // The limit is checked against the text rebuilt from the parsed words, not against the raw
    // text in the edit field.
    if (policy.siteWordsText().size() > SecurityTables::SiteWordsSize) {
        dialogs().messageBox(MessageKind::Error,
            Catalog::format(40433, QString::number(SecurityTables::SiteWordsSize)), MbOk);
        edtSiteWords->setFocus(Qt::OtherFocusReason);
        return;
    }
    int marked = 0;
    // Both saves run inside one write call, minimums first, so Save already finds the new minimums
    // in the store. The count of marked accounts leaves the lambda through the captured reference.
    m_store->write([&] {
        SaveProfileMinimums();
        marked = PasswordPolicyStore::Save(*m_store, policy);
    });
    if (marked > 0)
        dialogs().messageBox(MessageKind::Information,
                             Catalog::format(40412, QString::number(marked)), MbOk);
    else
        dialogs().messageBox(MessageKind::Information, Catalog::text(40411), MbOk);
    // Reading back replaces the typed site words with their stored form and rebuilds the profile
    // rows. It also reloads the site group, so unsaved numbers there are replaced too.
    Refresh();
}
