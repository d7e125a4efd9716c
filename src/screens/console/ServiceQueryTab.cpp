/*
 * Builds the console's service-query tab: a page control whose pages each wire their filters and
 * buttons to a slot that gets a person (from the card dialog or the current row of the visit
 * list), sends one platform transaction and shows ctx().LastResponse. Memo2 is one widget that
 * PageControl4Change moves into whichever page is entered, or under the chronic filing page's
 * content through filing->memoPlace(). The visit query appends rows to memJZXX, a memory table
 * made on first use from VisitFields, and the diagnosis and settlement buttons act on its current
 * row. Drop-downs are filled from the code dictionary only while they are still empty.
 */
#include "console/ServiceQueryTab.h"

#include "console/ChronicFilingPage.h"

#include "Dialogs.h"
#include "Envelope.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "person/Read_Card_No.h"
#include "stores/CodeDictionaryStore.h"
#include "stores/InsuredPersonStore.h"
#include "transactions/QueryReply.h"
#include "transactions/ServiceQueries.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace htsys {

using nlohmann::ordered_json;
using ui::labelled;
using ui::makeButton;
using ui::makeLabel;

namespace {

// The visit list's fields; each visit fills those its answer names.
const QList<ui::MemField> VisitFields = {
    {"mdtrt_id", ui::FieldType::String, 30},     {"psn_no", ui::FieldType::String, 30},
    {"psn_cert_type", ui::FieldType::String, 6}, {"certno", ui::FieldType::String, 50},
    {"psn_name", ui::FieldType::String, 50},     {"gend", ui::FieldType::String, 6},
    {"naty", ui::FieldType::String, 3},          {"brdy", ui::FieldType::String, 20},
    {"age", ui::FieldType::Integer, 0},          {"coner_name", ui::FieldType::String, 50},
    {"tel", ui::FieldType::String, 50},          {"insutype", ui::FieldType::String, 6},
    {"psn_type", ui::FieldType::String, 6},      {"maf_psn_flag", ui::FieldType::String, 3},
    {"cvlserv_flag", ui::FieldType::String, 3},  {"flxempe_flag", ui::FieldType::String, 3},
    {"nwb_flag", ui::FieldType::String, 3},      {"insu_optins", ui::FieldType::String, 6},
    {"emp_name", ui::FieldType::String, 200},    {"begntime", ui::FieldType::String, 21},
    {"endtime", ui::FieldType::String, 21},      {"mdtrt_cert_type", ui::FieldType::String, 3},
    {"med_type", ui::FieldType::String, 6},      {"pre_pay_flag", ui::FieldType::String, 3},
    {"ipt_otp_no", ui::FieldType::String, 30},   {"medrcdno", ui::FieldType::String, 30},
    {"atddr_no", ui::FieldType::String, 30},     {"chfpdr_name", ui::FieldType::String, 50},
    {"dise_codg", ui::FieldType::String, 30},    {"dise_name", ui::FieldType::String, 500},
    {"setl_id", ui::FieldType::String, 0},
};

// The picked day from its first second, paired with dayEnd so that a period covers both end days
// whole, from 00:00:00 of the first to 23:59:59 of the last.
QString dayStart(const QDateEdit *picker)
{
    return picker->date().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
}

QString dayEnd(const QDateEdit *picker)
{
    return picker->date().toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
}

// Both ends of a stay or transfer query go through this, so the end picker also gives the start of
// its day, unlike dayEnd.
QDateTime moment(const QDateEdit *picker)
{
    return picker->date().startOfDay();
}

} // namespace

ServiceQueryTab::ServiceQueryTab(QWidget *sheet, db::Query *query1, db::Query *query2,
                                 db::Query *query3)
    : QWidget(sheet)
    , ADOQuery1(query1)
    , ADOQuery2(query2)
    , ADOQuery3(query3)
{
    setObjectName(QStringLiteral("ServiceQueryTab"));
    // The sheet gets a margin-less layout holding this widget, so the tab fills the console's
    // sheet.
    auto *sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl4 = new QTabWidget(this);
    PageControl4->setObjectName(QStringLiteral("PageControl4"));
    layout->addWidget(PageControl4);

    // Made before the pages because it is placed on the first page once they exist, and the filing
    // page is handed the same memo.
    Memo2 = ui::makeMemo(this, "Memo2", true);
    buildVisitPage(addPage("TabSheet11", "就诊信息查询"));
    addPage("TabSheet12", "诊断信息查询");
    addPage("TabSheet13", "结算信息查询");
    addPage("TabSheet14", "费用明细查询");
    buildMedicationPage(addPage("TabSheet15", "人员慢特病用药记录查询"));
    buildSumsPage(addPage("TabSheet16", "人员累计信息查询"));
    buildRegistrationPage(addPage("TabSheet17", "人员慢特病备案查询"));
    buildDesignationPage(addPage("TabSheet18", "人员定点信息查询"));
    buildStayPage(addPage("TabSheet19", "在院/转院查询"));
    QWidget *chronic = addPage("TabSheet21", "慢特病管理");
    PageControl6 = ui::makePageControl(chronic, "PageControl6");
    QWidget *filingSheet = ui::addSheet(PageControl6, QStringLiteral("TabSheet24"),
                                        QStringLiteral("人员慢特病备案鉴定材料上传"));
    // The filing page shares the console's ADOQuery1 and ADOQuery3 and writes into the same Memo2.
    filing = new ChronicFilingPage(filingSheet, ADOQuery1, ADOQuery3, Memo2);
    // The memo starts on the first page.
    page("TabSheet11")->layout()->addWidget(Memo2);

    // Connected last, so the handler, which uses filing, Memo2 and the page widgets, only runs
    // once all of them exist.
    connect(PageControl4, &QTabWidget::currentChanged, this, &ServiceQueryTab::PageControl4Change);
}

QWidget *ServiceQueryTab::addPage(const QString &name, const QString &caption)
{
    // Each page gets an empty vertical layout that the build functions and PageControl4Change cast
    // back to QVBoxLayout, and it is recorded under its object name for page() and selectPage().
    QWidget *p = ui::addSheet(PageControl4, name, caption);
    new QVBoxLayout(p);
    pages.insert(name, p);
    return p;
}

QWidget *ServiceQueryTab::page(const QString &name) const
{
    // An unknown name gives a null widget.
    return pages.value(name);
}

void ServiceQueryTab::buildVisitPage(QWidget *p)
{
    auto *layout = static_cast<QVBoxLayout *>(p->layout());
    DateTimePicker5 = ui::makeDatePicker(p, "DateTimePicker5");
    DateTimePicker6 = ui::makeDatePicker(p, "DateTimePicker6");
    ComboBox8 = ui::makeDropDown(p, "ComboBox8");
    ComboBox8->setMinimumWidth(160);
    Edit6 = ui::makeEdit(p, "Edit6");
    BitBtn38 = makeButton(p, "BitBtn38", "查询");
    auto *filters = new QHBoxLayout;
    filters->addLayout(labelled(p, QStringLiteral("开始时间："), DateTimePicker5));
    filters->addLayout(labelled(p, QStringLiteral("结束时间："), DateTimePicker6));
    filters->addLayout(labelled(p, QStringLiteral("医疗类别："), ComboBox8));
    filters->addLayout(labelled(p, QStringLiteral("就诊ID："), Edit6));
    filters->addWidget(BitBtn38);
    filters->addStretch();
    layout->addLayout(filters);

    GridJZXX = new ui::DataGrid(p);
    GridJZXX->setObjectName(QStringLiteral("GridJZXX"));
    GridJZXX->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(GridJZXX, 2);

    BitBtn39 = makeButton(p, "BitBtn39", "诊断信息查询");
    BitBtn40 = makeButton(p, "BitBtn40", "查询结算信息");
    // Stays disabled until a visit query succeeds, since the 2001 check uses the person and
    // insurance types that query loads.
    BitBtn68 = makeButton(p, "BitBtn68", "2001查待遇");
    BitBtn68->setEnabled(false);
    ComboBox16 = ui::makeDropDown(p, "ComboBox16");
    ComboBox16->setMinimumWidth(320);
    Edit9 = ui::makeEdit(p, "Edit9", QStringLiteral("医疗类别填  11"));
    auto *actions = new QHBoxLayout;
    for (QWidget *w :
         std::initializer_list<QWidget *>{BitBtn39, BitBtn40, BitBtn68, ComboBox16, Edit9})
        actions->addWidget(w);
    actions->addStretch();
    layout->addLayout(actions);

    connect(BitBtn38, &QPushButton::clicked, this, &ServiceQueryTab::BitBtn38Click);
    connect(BitBtn39, &QPushButton::clicked, this, &ServiceQueryTab::BitBtn39Click);
    connect(BitBtn40, &QPushButton::clicked, this, &ServiceQueryTab::BitBtn40Click);
    connect(BitBtn68, &QPushButton::clicked, this, &ServiceQueryTab::BitBtn68Click);
}

void ServiceQueryTab::buildMedicationPage(QWidget *p)
{
    auto *layout = static_cast<QVBoxLayout *>(p->layout());
    DateTimePicker12 = ui::makeDatePicker(p, "DateTimePicker12");
    DateTimePicker13 = ui::makeDatePicker(p, "DateTimePicker13");
    BitBtn70 = makeButton(p, "BitBtn70", "获取");
    auto *row = new QHBoxLayout;
    row->addLayout(labelled(p, QStringLiteral("开始时间"), DateTimePicker12));
    row->addLayout(labelled(p, QStringLiteral("结束时间："), DateTimePicker13));
    row->addWidget(BitBtn70);
    row->addStretch();
    layout->addLayout(row);
    Memo4 = ui::makeMemo(p, "Memo4", true);
    layout->addWidget(Memo4, 1);
    connect(BitBtn70, &QPushButton::clicked, this, &ServiceQueryTab::BitBtn70Click);
}

void ServiceQueryTab::buildSumsPage(QWidget *p)
{
    BitBtn42 = makeButton(p, "BitBtn42", "查询累计");
    CheckBox1 = ui::makeCheckBox(p, "CheckBox1", "查询年月");
    // Only year and month are shown, matching the yyyyMM month that BitBtn42Click sends.
    DateTimePicker7 = ui::makeDatePicker(p, "DateTimePicker7", QStringLiteral("yyyy-MM"));
    auto *row = new QHBoxLayout;
    row->addWidget(CheckBox1);
    row->addWidget(DateTimePicker7);
    row->addWidget(BitBtn42);
    row->addStretch();
    static_cast<QVBoxLayout *>(p->layout())->addLayout(row);
    connect(BitBtn42, &QPushButton::clicked, this, &ServiceQueryTab::BitBtn42Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &ServiceQueryTab::CheckBox1Click);
}

void ServiceQueryTab::buildRegistrationPage(QWidget *p)
{
    BitBtn41 = makeButton(p, "BitBtn41", "获取慢病备案");
    auto *row = new QHBoxLayout;
    row->addWidget(BitBtn41);
    row->addStretch();
    static_cast<QVBoxLayout *>(p->layout())->addLayout(row);
    connect(BitBtn41, &QPushButton::clicked, this, &ServiceQueryTab::BitBtn41Click);
}

void ServiceQueryTab::buildDesignationPage(QWidget *p)
{
    ComboBox9 = ui::makeDropDown(p, "ComboBox9");
    ComboBox9->setMinimumWidth(200);
    BitBtn43 = makeButton(p, "BitBtn43", "人员定点信息查询");
    auto *row = new QHBoxLayout;
    row->addLayout(labelled(p, QStringLiteral("业务申请类型："), ComboBox9));
    row->addWidget(BitBtn43);
    row->addStretch();
    static_cast<QVBoxLayout *>(p->layout())->addLayout(row);
    connect(BitBtn43, &QPushButton::clicked, this, &ServiceQueryTab::BitBtn43Click);
}

void ServiceQueryTab::buildStayPage(QWidget *p)
{
    DateTimePicker8 = ui::makeDatePicker(p, "DateTimePicker8");
    DateTimePicker9 = ui::makeDatePicker(p, "DateTimePicker9");
    BitBtn44 = makeButton(p, "BitBtn44", "查询在院");
    BitBtn45 = makeButton(p, "BitBtn45", "查询转院");
    auto *row = new QHBoxLayout;
    row->addLayout(labelled(p, QStringLiteral("开始时间："), DateTimePicker8));
    row->addLayout(labelled(p, QStringLiteral("结束时间："), DateTimePicker9));
    row->addWidget(BitBtn44);
    row->addWidget(BitBtn45);
    row->addStretch();
    static_cast<QVBoxLayout *>(p->layout())->addLayout(row);
    connect(BitBtn44, &QPushButton::clicked, this, &ServiceQueryTab::BitBtn44Click);
    connect(BitBtn45, &QPushButton::clicked, this, &ServiceQueryTab::BitBtn45Click);
}

// ---- entering the tab and its pages ----------------------------------------------

void ServiceQueryTab::enterTab()
{
    // PageControl4Change is called directly as well, because setCurrentWidget emits no
    // currentChanged when the first page is already current.
    selectPage(QStringLiteral("TabSheet11"));
    PageControl4Change(PageControl4->currentIndex());
    // Codes, dates and the visit ID are reset only on the first entry, while the drop-down is
    // still empty; later entries keep the operator's filter.
    if (ComboBox8->count() == 0) {
        loadCodes(ComboBox8, QStringLiteral("med_type"));
        DateTimePicker5->setDate(QDate::currentDate());
        DateTimePicker6->setDate(QDate::currentDate());
        Edit6->clear();
    }
    SetupGrid(GridJZXX, false, true, true);
}

void ServiceQueryTab::selectPage(const QString &name)
{
    PageControl4->setCurrentWidget(page(name));
}

void ServiceQueryTab::PageControl4Change(int index)
{
    // A null widget (index -1 when the control has no current page) leaves the memo where it is.
    QWidget *entered = PageControl4->widget(index);
    if (!entered)
        return;
    const QString name = entered->objectName();
    // The answer memo is shown on whichever page is active (on the filing page, below it).
    QWidget *memoPage = name == QLatin1String("TabSheet21") ? filing->memoPlace() : entered;
    // The memo is taken out of its old page's layout before it is reparented, so that layout keeps
    // no item for it, and it is added with stretch 3 below the page's content.
    if (Memo2->parentWidget() != memoPage) {
        if (QLayout *old = Memo2->parentWidget() ? Memo2->parentWidget()->layout() : nullptr)
            old->removeWidget(Memo2);
        Memo2->setParent(memoPage);
        static_cast<QVBoxLayout *>(memoPage->layout())->addWidget(Memo2, 3);
        Memo2->show();
    }
    // Each entry resets the month to the current one with the box ticked; CheckBox1Click is called
    // directly because setChecked(true) emits toggled only when the box was unticked.
    if (name == QLatin1String("TabSheet16")) {
        DateTimePicker7->setDate(QDate::currentDate());
        CheckBox1->setChecked(true);
        CheckBox1Click(true);
    } else if (name == QLatin1String("TabSheet18")) {
        DateTimePicker8->setDate(QDate::currentDate());
        DateTimePicker9->setDate(QDate::currentDate());
        // Business application types are loaded once, on the first entry while the drop-down is
        // empty.
        if (ComboBox9->count() == 0)
            loadCodes(ComboBox9, QStringLiteral("biz_appy_type"));
    } else if (name == QLatin1String("TabSheet21")) {
        filing->enterPage();
    }
}

void ServiceQueryTab::CheckBox1Click(bool checked)
{
    DateTimePicker7->setVisible(checked);
}

void ServiceQueryTab::loadCodes(QComboBox *combo, const QString &kind)
{
    // On a failed dictionary query the drop-down stays empty, so the next entry tries again.
    combo->clear();
    if (stores::openCodes(*ADOQuery1, kind) != 0)
        return;
    for (ADOQuery1->first(); !ADOQuery1->eof(); ADOQuery1->next())
        ui::addCodeItem(combo, ADOQuery1->field(QStringLiteral("dmsb")).asString(),
                        ADOQuery1->field(QStringLiteral("dmmc")).asString());
    // The first code is chosen when any were loaded.
    ui::selectIndex(combo, 0);
}

// ---- the person ------------------------------------------------------------------

bool readInsuredPerson()
{
    // Any nonzero result of the dialog ends the query without a message.
    if (ShowReadCardDialog() != 0)
        return false;
    // The card-less confirmation closes the dialog without a read: a query needs a person.
    if (ctx().InsuredPerson.psn_no.trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("没有读取到参保人员，请先读卡！"), messageCaption(),
                       QStringLiteral("wring"), 1);
        return false;
    }
    return true;
}

bool chosenItem(QComboBox *combo, const QString &what)
{
    // The code, not the shown text, decides; a code of blanks counts as nothing chosen.
    if (!ui::currentCode(combo).trimmed().isEmpty())
        return true;
    ShowMessageBox(QStringLiteral("请选择") + what + QStringLiteral("！"), messageCaption(),
                   QStringLiteral("wring"), 1);
    combo->setFocus();
    return false;
}

void ServiceQueryTab::addAnswer()
{
    // Answers are appended, so successive queries pile up in the memo until a visit query replaces
    // its text.
    Memo2->appendPlainText(ctx().LastResponse);
}

void fillInsuranceTypes(QComboBox *combo, db::Query &query, const QString &psnNo)
{
    combo->clear();
    if (stores::openEnrolmentsWithTypeNames(query, psnNo) == 0) {
        for (query.first(); !query.eof(); query.next()) {
            QStringList parts;
            for (const char *field : {"dmmc", "balc", "insuplc_admdvs", "cvlserv_flag", "emp_name"})
                parts << query.field(QString::fromLatin1(field)).asString();
            ui::addCodeItem(combo, query.field(QStringLiteral("insutype")).asString(),
                            parts.join(QLatin1Char(',')));
        }
    }
    // One enrolment is chosen at once (index 0); with two or more, or none, the index is -1, so
    // chosenItem makes the operator pick before the 2001 check.
    ui::selectIndex(combo, combo->count() == 1 ? 0 : -1);
}

// ---- the visits ------------------------------------------------------------------

void ServiceQueryTab::createVisitList()
{
    // Owned by the tab, and the grid is bound to it here once; later queries append to the same
    // table.
    memJZXX = new ui::MemTable(this);
    memJZXX->setObjectName(QStringLiteral("memJZXX"));
    memJZXX->setFields(VisitFields);
    memJZXX->createTable();
    GridJZXX->setQuery(memJZXX);
}

void ServiceQueryTab::BitBtn38Click()
{
    // The list is made before the card is read, so the grid has its columns even when the read is
    // cancelled.
    if (!memJZXX)
        createVisitList();
    if (!readInsuredPerson())
        return;
    ModuleContext &c = ctx();
    const QString psnNo = c.InsuredPerson.psn_no;
    // The person's insurance types are loaded before the 5201 query, for the later 2001 check on
    // the same person.
    fillInsuranceTypes(ComboBox16, *ADOQuery1, psnNo);
    // A failed query returns with the list and the 2001 button as they were.
    if (Tx5201QueryMdtrtInfo(*ADOQuery3, c.WorkNo, psnNo, dayStart(DateTimePicker5),
                             dayEnd(DateTimePicker6), ui::currentCode(ComboBox8), Edit6->text())
        != 0)
        return;
    BitBtn68->setEnabled(true);
    // A new visit query replaces the memo's text, while the other answers are appended.
    Memo2->setPlainText(c.LastResponse);
    appendVisits();
}

// Every visit of the answer as a row; the rows of earlier queries stay.
void ServiceQueryTab::appendVisits()
{
    const PlatformReply reply = parsePlatformReply(ctx().LastResponse);
    if (!reply.succeeded())
        return;
    const ordered_json &visits = reply.node(QStringLiteral("output.mdtrtinfo"));
    if (!visits.is_array())
        return;
    QVector<QVector<QVariant>> rows;
    for (const ordered_json &visit : visits) {
        QVector<QVariant> row;
        for (const ui::MemField &f : VisitFields) {
            // Each field is looked up by its own name in the visit; a missing member gives a null
            // age and an empty string for the text fields.
            const QString value = memberText(visit, f.name.toLatin1().constData());
            if (f.type == ui::FieldType::Integer)
                row << (value.isEmpty() ? QVariant() : QVariant(value.toInt()));
            else
                row << QVariant(value.isNull() ? QStringLiteral("") : value);
        }
        rows << row;
    }
    memJZXX->appendRows(rows);
    if (!rows.isEmpty())
        memJZXX->setRecNo(memJZXX->recordCount() - int(rows.size()));
}

bool ServiceQueryTab::currentVisit(QString &psnNo, QString &mdtrtId, QString &setlId) const
{
    // A cursor past the last row counts as no visit, as do a missing, closed or empty list.
    if (!memJZXX || !memJZXX->isOpen() || memJZXX->isEmpty() || memJZXX->eof())
        return false;
    psnNo = memJZXX->field(QStringLiteral("psn_no")).asString();
    mdtrtId = memJZXX->field(QStringLiteral("mdtrt_id")).asString();
    setlId = memJZXX->field(QStringLiteral("setl_id")).asString();
    return true;
}

void ServiceQueryTab::BitBtn39Click()
{
    QString psnNo, mdtrtId, setlId;
    if (!currentVisit(psnNo, mdtrtId, setlId))
        return;
    // Uses the psn_no of the chosen row, not the person read last, and ADOQuery2; the page is
    // shown only after a successful answer.
    if (Tx5202QuerySetlDiseList(*ADOQuery2, ctx().WorkNo, psnNo, mdtrtId) != 0)
        return;
    addAnswer();
    selectPage(QStringLiteral("TabSheet12"));
}

void ServiceQueryTab::BitBtn40Click()
{
    QString psnNo, mdtrtId, setlId;
    if (!currentVisit(psnNo, mdtrtId, setlId))
        return;
    // Both the settlement ID and the visit ID come from the chosen row; a row whose setl_id was
    // missing sends an empty ID.
    if (Tx5203QuerySetlInfo(*ADOQuery2, ctx().WorkNo, psnNo, setlId, mdtrtId) != 0)
        return;
    addAnswer();
    selectPage(QStringLiteral("TabSheet13"));
}

void ServiceQueryTab::BitBtn68Click()
{
    ModuleContext &c = ctx();
    // Uses the person already read by the visit query, without opening the card dialog again.
    if (c.InsuredPerson.psn_no.trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("没有读取到参保人员，请先读卡！"), messageCaption(),
                       QStringLiteral("wring"), 1);
        return;
    }
    if (!chosenItem(ComboBox16, QStringLiteral("险种")))
        return;
    // The medical type is sent as typed in Edit9, the time is now, and every later parameter is
    // empty.
    Tx2001QueryPsnPriorityInfo(
        *ADOQuery3, c.WorkNo, c.InsuredPerson.psn_no, ui::currentCode(ComboBox16),
        c.InstitutionCode, Edit9->text(),
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString(),
        QString(), QString(), QString(), QString(), QString(), QString(), QString());
    // The answer is shown whatever it was.
    addAnswer();
}

// ---- the person's other queries --------------------------------------------------

void ServiceQueryTab::BitBtn70Click()
{
    if (!readInsuredPerson())
        return;
    const ModuleContext &c = ctx();
    // Only a successful answer is appended, and it goes to this page's own memo rather than Memo2.
    if (Tx5205Querypsnmedcrcd(*ADOQuery3, c.WorkNo, c.InsuredPerson.psn_no,
                              dayStart(DateTimePicker12), dayEnd(DateTimePicker13))
        == 0)
        Memo4->appendPlainText(c.LastResponse);
}

void ServiceQueryTab::BitBtn42Click()
{
    if (!readInsuredPerson())
        return;
    const ModuleContext &c = ctx();
    // An unticked box sends an empty month; a ticked one sends the picker's year and month, e.g.
    // yyyyMM.
    const QString month = CheckBox1->isChecked()
                              ? DateTimePicker7->date().toString(QStringLiteral("yyyyMM"))
                              : QString();
    if (Tx5206QueryFixmedinsPracPsnSum(*ADOQuery2, c.WorkNo, c.InsuredPerson.psn_no, month) == 0)
        addAnswer();
}

void ServiceQueryTab::BitBtn41Click()
{
    if (!readInsuredPerson())
        return;
    const ModuleContext &c = ctx();
    if (Tx5301QueryPsnOpspReg(*ADOQuery2, c.WorkNo, c.InsuredPerson.psn_no) == 0)
        addAnswer();
}

void ServiceQueryTab::BitBtn43Click()
{
    // The drop-down is checked first, so the operator is not asked for a card before choosing a
    // business type.
    if (!chosenItem(ComboBox9, QStringLiteral("业务申请类型")) || !readInsuredPerson())
        return;
    const ModuleContext &c = ctx();
    if (Tx5302Query(*ADOQuery2, c.WorkNo, c.InsuredPerson.psn_no, ui::currentCode(ComboBox9)) == 0)
        addAnswer();
}

void ServiceQueryTab::BitBtn44Click()
{
    if (!readInsuredPerson())
        return;
    const ModuleContext &c = ctx();
    // The stay and transfer queries share the same two pickers.
    if (Tx5303QueryInhospInfo(*ADOQuery2, c.WorkNo, c.InsuredPerson.psn_no, moment(DateTimePicker8),
                              moment(DateTimePicker9))
        == 0)
        addAnswer();
}

void ServiceQueryTab::BitBtn45Click()
{
    if (!readInsuredPerson())
        return;
    const ModuleContext &c = ctx();
    if (Tx5304QueryTranferhospRegis(*ADOQuery2, c.WorkNo, c.InsuredPerson.psn_no,
                                    moment(DateTimePicker8), moment(DateTimePicker9))
        == 0)
        addAnswer();
}

} // namespace htsys
