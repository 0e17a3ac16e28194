#include "admin/auditpage.h"

#include "admin/audittrailmodel.h"
#include "admin/ondemandcombobox.h"

#include "platform/db/store.h"
#include "platform/dialogs/dialogservice.h"
#include "store/auditcsv.h"
#include "store/securityclock.h"
#include "store/securitytables.h"
#include "texts/catalog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

const int ColumnTitles[] = {40166, 40167, 40168, 40169, 40170, 40171};

} // namespace

QString AuditKindText(const QString &code)
{
    // The first kinds' texts run from 40183, the second factor's from 40471,
    // the sessions' is 40700 and the site security's run from 40800.
    constexpr int FirstKinds = 15;
    constexpr int FactorKinds = 4;
    constexpr int SessionKinds = 1;
    const int index = AuditTrail::kindCodes().indexOf(code);
    if (index < 0)
        return code;
    if (index < FirstKinds)
        return Catalog::text(40183 + index);
    if (index < FirstKinds + FactorKinds)
        return Catalog::text(40471 + index - FirstKinds);
    if (index < FirstKinds + FactorKinds + SessionKinds)
        return Catalog::text(40700);
    return Catalog::text(40800 + index - FirstKinds - FactorKinds - SessionKinds);
}

TAuditPage::TAuditPage(odb::Store *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(new TAuditTrailModel(store, this))
{
    setObjectName(QStringLiteral("tsAudit"));
    lblAuditUser = named(new QLabel(this), "lblAuditUser");
    cbAuditUser = named(new TOnDemandComboBox(this), "cbAuditUser");
    cbAuditUser->setEditable(true);
    lblAuditKind = named(new QLabel(this), "lblAuditKind");
    cbAuditKind = named(new QComboBox(this), "cbAuditKind");
    cbxAuditFrom = named(new QCheckBox(this), "cbxAuditFrom");
    dtpAuditFrom = named(new QDateEdit(this), "dtpAuditFrom");
    cbxAuditTo = named(new QCheckBox(this), "cbxAuditTo");
    dtpAuditTo = named(new QDateEdit(this), "dtpAuditTo");
    for (QDateEdit *date : {dtpAuditFrom, dtpAuditTo}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        date->setDate(SecurityClock::today());
        date->setEnabled(false);
    }
    // Assistive tools name each filter by its label.
    lblAuditUser->setBuddy(cbAuditUser);
    lblAuditKind->setBuddy(cbAuditKind);
    sbFilter = named(new QPushButton(this), "sbFilter");
    sbExport = named(new QPushButton(this), "sbExport");
    gridAudit = named(new QTableView(this), "gridAudit");
    gridAudit->setModel(m_model);
    gridAudit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridAudit->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the grid; the arrows move inside it.
    gridAudit->setTabKeyNavigation(false);
    gridAudit->verticalHeader()->setVisible(false);
    // Titles sit over their left-aligned values.
    gridAudit->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    gridAudit->horizontalHeader()->setStretchLastSection(true);

    auto *filters = new QGridLayout;
    filters->addWidget(lblAuditUser, 0, 0);
    filters->addWidget(cbAuditUser, 0, 1);
    filters->addWidget(lblAuditKind, 0, 2);
    filters->addWidget(cbAuditKind, 0, 3);
    filters->addWidget(sbFilter, 0, 4);
    filters->addWidget(cbxAuditFrom, 1, 0);
    filters->addWidget(dtpAuditFrom, 1, 1);
    filters->addWidget(cbxAuditTo, 1, 2);
    filters->addWidget(dtpAuditTo, 1, 3);
    filters->addWidget(sbExport, 1, 4);
    filters->setColumnStretch(1, 1);
    filters->setColumnStretch(3, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(gridAudit);

    connect(cbxAuditFrom, &QCheckBox::toggled, dtpAuditFrom, &QWidget::setEnabled);
    connect(cbxAuditTo, &QCheckBox::toggled, dtpAuditTo, &QWidget::setEnabled);
    // Exceptions never leave a slot: the error display shows them.
    auto guarded = [](auto fn) {
        return [fn] {
            try {
                fn();
            } catch (const std::exception &error) {
                dialogs().showException(error);
            }
        };
    };
    connect(sbFilter, &QPushButton::clicked, this, guarded([this] { sbFilterClick(); }));
    connect(sbExport, &QPushButton::clicked, this, guarded([this] { sbExportClick(); }));
    // The names the trail holds take a pass over all of it: gathered when
    // the list is opened, not whenever the page is.
    connect(cbAuditUser, &TOnDemandComboBox::aboutToShowPopup, this, guarded([this] { FillChoices(); }));
    SetCaptions();
}

void TAuditPage::SetCaptions()
{
    using Catalog::text;
    lblAuditUser->setText(text(40169));
    lblAuditKind->setText(text(40170));
    cbxAuditFrom->setText(text(40172));
    cbxAuditTo->setText(text(40173));
    sbFilter->setText(text(40175));
    sbExport->setText(text(40176));
    // A date box's label is the check box that switches it on.
    dtpAuditFrom->setAccessibleName(QString(cbxAuditFrom->text()).remove(QLatin1Char('&')));
    dtpAuditTo->setAccessibleName(QString(cbxAuditTo->text()).remove(QLatin1Char('&')));
    gridAudit->setAccessibleName(text(40162));
    QStringList titles;
    for (int id : ColumnTitles)
        titles.append(text(id));
    m_model->setColumnTitles(titles);
    const int kind = cbAuditKind->currentIndex();
    cbAuditKind->clear();
    cbAuditKind->addItem(text(40174), QString());
    for (const QString &code : AuditTrail::kindCodes())
        cbAuditKind->addItem(AuditKindText(code), code);
    cbAuditKind->setCurrentIndex(qMax(0, kind));
}

// The users the trail names, for the user filter's list.
void TAuditPage::FillChoices()
{
    const BusyCursor busy;
    const QString typed = cbAuditUser->currentText();
    cbAuditUser->clear();
    cbAuditUser->addItem(QString());
    odb::Statement st(*m_store,
        QStringLiteral("SELECT DISTINCT USER_NAME FROM %1 ORDER BY USER_NAME")
            .arg(SecurityTables::eventsTable()));
    while (st.step()) {
        const QString name = st.raw(0).toString();
        if (!name.isEmpty())
            cbAuditUser->addItem(name);
    }
    cbAuditUser->setCurrentText(typed);
}

void TAuditPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    try {
        Refresh();
    } catch (const std::exception &error) {
        dialogs().showException(error);
    }
}

AuditTrail::Filter TAuditPage::CurrentFilter() const
{
    AuditTrail::Filter filter;
    filter.userName = cbAuditUser->currentText();
    filter.kind = cbAuditKind->currentData().toString();
    if (cbxAuditFrom->isChecked())
        filter.from = dtpAuditFrom->date();
    if (cbxAuditTo->isChecked())
        filter.to = dtpAuditTo->date();
    return filter;
}

void TAuditPage::Refresh()
{
    const BusyCursor busy;
    m_model->setFilter(CurrentFilter());
    FitColumns();
}

// Widths from the titles and the rows fetched so far (the first page), not
// from the whole trail.
void TAuditPage::FitColumns()
{
    gridAudit->resizeColumnsToContents();
    // Fitting the last column to its contents ends its stretch; switched
    // again, it takes the rest of the width instead of leaving a band.
    gridAudit->horizontalHeader()->setStretchLastSection(false);
    gridAudit->horizontalHeader()->setStretchLastSection(true);
}

void TAuditPage::sbFilterClick() { Refresh(); }

void TAuditPage::sbExportClick()
{
    const QString path = QFileDialog::getSaveFileName(
        this, Catalog::text(40176), QStringLiteral("auditoria.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    if (!ExportCsv(path))
        dialogs().messageBox(MessageKind::Error, Catalog::format(40182, path), MbOk);
}

bool TAuditPage::ExportCsv(const QString &path) const
{
    const BusyCursor busy;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    out.setCodec("UTF-8");
#endif
    const QString lineEnd = QStringLiteral("\n");
    out << AuditCsv::header(lineEnd);
    // Page after page: a long trail is never held whole, and no read
    // transaction stays open while the file is written.
    constexpr int ExportPage = 2000;
    const AuditTrail::Filter filter = m_model->filter();
    AuditTrail::Page page = AuditTrail::ReadPage(*m_store, filter, ExportPage);
    for (;;) {
        for (const AuditTrail::Event &e : page.events)
            out << AuditCsv::line(e, lineEnd);
        if (page.atEnd)
            break;
        page = AuditTrail::ReadPage(*m_store, filter, ExportPage, page.next);
    }
    out.flush();
    return file.commit();
}
