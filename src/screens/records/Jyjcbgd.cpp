/*
 * Lists outpatient visits with examination or laboratory lines on two matching tabs and uploads
 * the report of the selected visit. buildTab makes each tab's period pickers, refresh and upload
 * buttons, pending-requests button, grid and memo, and the constructor keeps them in the numbered
 * members. Refresh opens the period's visits into ADOQuery1 or ADOQuery2. Upload reads the visit
 * id of the current row and runs sendReport, which assembles the input on qTemp in buildReport and
 * then passes that same query to the 4501 or 4502 transaction.
 */
#include "records/Jyjcbgd.h"

#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PendingRequests.h"
#include "RowObjects.h"
#include "stores/ClinicalReportStore.h"
#include "transactions/RecordUploads.h"
#include "transactions/SignIn.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace htsys {

using nlohmann::ordered_json;
using stores::ReportKind;

namespace {

// Both grids show the same three columns of the visit list.
QVector<ui::GridColumn> listColumns()
{
    return {ui::gridColumn("JiuZhenid", "就诊ID", 123),
            ui::gridColumn("ChuFangRQ", "处方日期", 100), ui::gridColumn("SL", "检查数量", 56)};
}

// The one sample of a report: the visit's own numbers, taken today.
ordered_json sample(const QString &visitId, ReportKind kind)
{
    const std::string id = visitId.toStdString();
    const bool examination = kind == ReportKind::Examination;
    // Builds a one-element array with today's date. For visit "123" an examination sample has
    // spcm_no "123" and spcm_name 数字化摄影; a laboratory sample has spcm_no "1" and 尿液.
    return ordered_json::array(
        {{{"rpotc_no", id},
          {"appy_no", id},
          {"sapl_date", QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString()},
          {"spcm_no", examination ? id : std::string("1")},
          {"spcm_name", examination ? "数字化摄影" : "尿液"}}});
}

// The report of a visit as the platform takes it; false when a statement failed (shown) or
// the visit has no sale to report from (said in the memo).
bool buildReport(db::Query &query, ReportKind kind, const QString &visitId, ordered_json &input,
                 QPlainTextEdit *memo)
{
    const ModuleContext &c = ctx();
    // The head is read first; a nonzero result means the store has already shown the failure, so
    // nothing more is written here.
    if (stores::openReportHead(query, kind, visitId, c.InstitutionCode, c.UnitName) != 0)
        return false;
    // An open but empty head means the visit has no sale; the reason goes to the memo rather than
    // to a message box.
    if (query.isEmpty()) {
        memo->appendPlainText(visitId + QStringLiteral("：没有该就诊的销售记录，未上传"));
        return false;
    }
    const bool examination = kind == ReportKind::Examination;
    // Starts from an empty object so that nothing from a previous visit stays in input.
    input = ordered_json::object();
    // The head row is copied into input now, because the next statement reopens the same query and
    // replaces it.
    input[examination ? "examinfo" : "labinfo"] = reportRowObject(query, 6);
    if (stores::openReportItems(query, kind, visitId) != 0)
        return false;
    ordered_json items = ordered_json::array();
    // Examination lines carry their charge with two decimals, laboratory lines with six.
    for (query.first(); !query.eof(); query.next())
        items.push_back(reportRowObject(query, examination ? 2 : 6));
    // The query is closed before it is handed to the upload transaction.
    query.close();
    input["iteminfo"] = std::move(items);
    input["sampleinfo"] = sample(visitId, kind);
    // Only examinations carry an image block. It uses the visit id for both numbers and an image
    // count of "0".
    if (examination)
        input["imageinfo"] = ordered_json::array({{{"rpotc_no", visitId.toStdString()},
                                                   {"study_uid", visitId.toStdString()},
                                                   {"image_count", "0"}}});
    return true;
}

// Builds and sends one visit's report, writing the outcome into the tab's memo.
int sendReport(db::Query &query, ReportKind kind, const QString &visitId, QPlainTextEdit *memo)
{
    const ModuleContext &c = ctx();
    // Runs for the current work number before any statement of this visit.
    EnsureInsuranceConfig(c.WorkNo);
    ordered_json input;
    // A failed build returns -1 without sending anything; its reason is already shown or written
    // in the memo.
    if (!buildReport(query, kind, visitId, input, memo))
        return -1;
    const int result = kind == ReportKind::Examination
                           ? Tx4501Clncexamrcdupld(query, c.WorkNo, input)
                           : Tx4502Clnctestrcdupld(query, c.WorkNo, input);
    // On failure the memo gets the platform's last response text.
    memo->appendPlainText(result == 0 ? QStringLiteral("上传成功") : c.LastResponse);
    return result;
}

} // namespace

Tfrm_jyjcbgd::Tfrm_jyjcbgd(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("frm_jyjcbgd"));
    setWindowTitle(QStringLiteral("临床检查检验报告单"));
    for (db::Query **q : {&ADOQuery1, &ADOQuery2, &qTemp})
        *q = new db::Query(nullptr, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2->setObjectName(QStringLiteral("ADOQuery2"));
    qTemp->setObjectName(QStringLiteral("qTemp"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    // Tab 1 holds examinations and tab 2 laboratory tests. The number decides the member names and
    // the pending-request code.
    const Tab first = buildTab(
        ui::addSheet(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("检查单")), 1);
    DateTimePicker1 = first.from;
    DateTimePicker2 = first.to;
    BitBtn1 = first.refresh;
    BitBtn2 = first.upload;
    DBGridEh1 = first.grid;
    Memo1 = first.memo;
    const Tab second = buildTab(
        ui::addSheet(PageControl1, QStringLiteral("TabSheet2"), QStringLiteral("检验单")), 2);
    DateTimePicker3 = second.from;
    DateTimePicker4 = second.to;
    BitBtn3 = second.refresh;
    BitBtn4 = second.upload;
    DBGridEh2 = second.grid;
    Memo2 = second.memo;

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_jyjcbgd::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_jyjcbgd::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_jyjcbgd::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_jyjcbgd::BitBtn4Click);
    FormCreate();
}

// The controls of a tab; the second tab's are numbered on (pickers 3 and 4, buttons 3 and 4).
Tfrm_jyjcbgd::Tab Tfrm_jyjcbgd::buildTab(QWidget *page, int number)
{
    // Tab 1 gives n = 1, so pickers and buttons 1 and 2; tab 2 gives n = 3, so 3 and 4.
    const int n = number * 2 - 1;
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    Tab tab;
    top->addWidget(
        ui::makeLabel(page, QStringLiteral("Label%1").arg(number), QStringLiteral("检查时间：")));
    tab.from = ui::makeDatePicker(page, QStringLiteral("DateTimePicker%1").arg(n));
    tab.to = ui::makeDatePicker(page, QStringLiteral("DateTimePicker%1").arg(n + 1));
    tab.refresh
        = ui::makeButton(page, QStringLiteral("BitBtn%1").arg(n), QStringLiteral("刷新数据"));
    tab.upload
        = ui::makeButton(page, QStringLiteral("BitBtn%1").arg(n + 1), QStringLiteral("上传"));
    for (QWidget *w : std::initializer_list<QWidget *>{tab.from, tab.to, tab.refresh, tab.upload})
        top->addWidget(w);
    // Tab 1's button is BitBtn120 over code 4501, and tab 2's is BitBtn121 over 4502.
    top->addWidget(makePendingRequestsButton(page, QStringLiteral("BitBtn%1").arg(119 + number),
                                             {number == 1 ? "4501" : "4502"}));
    top->addStretch();
    layout->addLayout(top);
    tab.grid = new ui::DataGrid(page);
    tab.grid->setObjectName(QStringLiteral("DBGridEh%1").arg(number));
    tab.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tab.grid->setColumns(listColumns());
    // The grid takes three parts of the height and the memo one.
    layout->addWidget(tab.grid, 3);
    tab.memo = ui::makeMemo(page, QStringLiteral("Memo%1").arg(number), true);
    layout->addWidget(tab.memo, 1);
    return tab;
}

void Tfrm_jyjcbgd::FormCreate()
{
    // The base setup runs first. Both periods then start at today, so a first refresh lists only
    // today's visits.
    Tf_base::FormCreate();
    for (QDateEdit *picker : {DateTimePicker1, DateTimePicker2, DateTimePicker3, DateTimePicker4})
        picker->setDate(QDate::currentDate());
    DBGridEh1->setQuery(ADOQuery1);
    DBGridEh2->setQuery(ADOQuery2);
    for (ui::DataGrid *grid : {DBGridEh1, DBGridEh2})
        SetupGrid(grid, false, true, true);
    // All three queries share the main connection and must be bound before any refresh or upload.
    for (db::Query *q : {ADOQuery1, ADOQuery2, qTemp})
        q->setConnection(ctx().MainConnection);
}

void Tfrm_jyjcbgd::BitBtn1Click()
{
    stores::openReportVisits(*ADOQuery1, ReportKind::Examination, DateTimePicker1->date(),
                             DateTimePicker2->date());
}

void Tfrm_jyjcbgd::BitBtn3Click()
{
    stores::openReportVisits(*ADOQuery2, ReportKind::Laboratory, DateTimePicker3->date(),
                             DateTimePicker4->date());
}

QString Tfrm_jyjcbgd::currentVisit(db::Query *list) const
{
    // A closed, empty or past-the-end list yields an empty id, which the upload buttons treat as
    // nothing to do.
    if (!list->isOpen() || list->isEmpty() || list->eof())
        return QString();
    return list->field(QStringLiteral("jiuzhenid")).asString();
}

void Tfrm_jyjcbgd::BitBtn2Click()
{
    const QString visit = currentVisit(ADOQuery1);
    if (!visit.isEmpty())
        UploadExamReport(visit);
}

void Tfrm_jyjcbgd::BitBtn4Click()
{
    const QString visit = currentVisit(ADOQuery2);
    if (!visit.isEmpty())
        UploadLabReport(visit);
}

int Tfrm_jyjcbgd::UploadExamReport(const QString &visitId)
{
    // Both uploads run on qTemp, not on the list query, so the list's position and data stay as
    // they are.
    return sendReport(*qTemp, ReportKind::Examination, visitId, Memo1);
}

int Tfrm_jyjcbgd::UploadLabReport(const QString &visitId)
{
    return sendReport(*qTemp, ReportKind::Laboratory, visitId, Memo2);
}

HTSYS_REGISTER_FORM(Tfrm_jyjcbgd)

} // namespace htsys
