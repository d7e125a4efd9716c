/*
 * Lists the visits of a date range for the unit in DBGridEh1 through ADOQuery1 and sends their
 * records to the platform. The upload buttons pass the current visit, or every listed one in turn,
 * to transaction 4701 through UploadCurrentVisit, which logs each outcome in Memo1 and marks
 * successes in the store. BitBtn1 builds the current visit's outpatient treatment record and sends
 * it through 4301, and a double-click opens the visit in the record editor. ADOQuery1 holds the
 * list and current row, and qTemp serves the transactions and store calls.
 */
#include "records/Dzbl.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "PendingRequests.h"
#include "RowObjects.h"
#include "RunGuard.h"
#include "records/BingLi.h"
#include "stores/MedicalRecordStore.h"
#include "transactions/RecordUploads.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using nlohmann::ordered_json;

namespace {

// The column list of DBGridEh1. The maps show stored codes as words: bingrenLB 1, 4, 5 and 6 all
// show 市医保, and the four upload columns show 已传 for "1".
QVector<ui::GridColumn> listColumns()
{
    using ui::gridColumn;
    const QMap<QString, QString> uploaded = {{"1", QStringLiteral("已传")}};
    return {
        gridColumn("jiuzhenid", "就诊登记号", 77),
        gridColumn("jiuzhenrq", "就诊日期", 80),
        gridColumn("xingming", "姓名", 78),
        gridColumn("sex", "性别", 43),
        gridColumn("sr", "年龄", 64),
        gridColumn("address", "住址", 72),
        gridColumn("mobile", "手机", 94),
        gridColumn("zs", "主诉", 92),
        gridColumn("note", "诊断", 124),
        gridColumn("ysxm", "医生姓名", 59),
        gridColumn("bingrenLB", "费用类别", 73,
                   {{"0", QStringLiteral("自费")},
                    {"1", QStringLiteral("市医保")},
                    {"2", QStringLiteral("省医保")},
                    {"3", QStringLiteral("一卡通")},
                    {"4", QStringLiteral("市医保")},
                    {"5", QStringLiteral("市医保")},
                    {"6", QStringLiteral("市医保")}}),
        gridColumn("YZBZ", "结算标志", 68,
                   {{"0", QStringLiteral("未结")},
                    {"1", QStringLiteral("已结")},
                    {"2", QStringLiteral("外配")}}),
        gridColumn("BL", "病历", 61, uploaded, false),
        gridColumn("CF", "处方", 56, uploaded, false),
        gridColumn("JY", "检验", 61, uploaded, false),
        gridColumn("xm", "项目", 48, uploaded, false),
        gridColumn("scdate", "上传日期", 71),
        gridColumn("status", "状态", 71),
        gridColumn("pname", "上传人", 71),
    };
}

// The outpatient treatment record of a visit; false when a statement failed or the visit
// is not there (nothing to send).
bool buildTreatmentRecord(db::Query &query, const QString &visitId, ordered_json &input)
{
    // The visit row must exist, and its columns become rgstinfo.
    if (stores::openTreatmentVisit(query, visitId) != 0 || query.isEmpty())
        return false;
    input = ordered_json::object();
    input["rgstinfo"] = rowTextObject(query, MemberNames::AsColumn);
    // query is reused for three statements in turn, and each open replaces the rows before it, so
    // each section is copied out before the next statement runs.
    if (stores::openVisitCaseRecords(query, visitId) != 0)
        return false;
    // One case is added per row, dated yyyy-MM-dd, with vali_flag 1. diseinfo is always sent as an
    // empty array.
    ordered_json cases = ordered_json::array();
    for (query.first(); !query.eof(); query.next())
        cases.push_back({{"mdtrt_date", query.field(QStringLiteral("JiuZhenRQ"))
                                            .asDateTime()
                                            .toString(QStringLiteral("yyyy-MM-dd"))
                                            .toStdString()},
                         {"vali_flag", 1}});
    input["caseinfo"] = std::move(cases);
    input["diseinfo"] = ordered_json::array();
    if (stores::openVisitPrescriptionLines(query, visitId) != 0)
        return false;
    ordered_json lines = ordered_json::array();
    for (query.first(); !query.eof(); query.next())
        lines.push_back(rowTextObject(query, MemberNames::AsColumn));
    query.close();
    input["rxinfo"] = std::move(lines);
    return true;
}

} // namespace

// Lays out the date range and buttons, the visit grid and the log box, then calls FormCreate,
// which needs the queries and grid already built.
Tfrm_dzbl::Tfrm_dzbl(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("frm_dzbl"));
    setWindowTitle(QStringLiteral("电子病历"));
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    qTemp = new db::Query(nullptr, this);
    qTemp->setObjectName(QStringLiteral("qTemp"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *top = new QHBoxLayout(Panel2);
    top->addWidget(ui::makeLabel(Panel2, QStringLiteral("Label2"), QStringLiteral("数据时间段：")));
    DateTimePicker3 = ui::makeDatePicker(Panel2, QStringLiteral("DateTimePicker3"));
    DateTimePicker4 = ui::makeDatePicker(Panel2, QStringLiteral("DateTimePicker4"));
    BitBtn29 = ui::makeButton(Panel2, QStringLiteral("BitBtn29"), QStringLiteral("刷新数据"));
    BitBtn30 = ui::makeButton(Panel2, QStringLiteral("BitBtn30"), QStringLiteral("上传"));
    BitBtn31 = ui::makeButton(Panel2, QStringLiteral("BitBtn31"), QStringLiteral("批量上传"));
    BitBtn1 = ui::makeButton(Panel2, QStringLiteral("BitBtn1"), QStringLiteral("门急诊诊疗记录"));
    Label1 = ui::makeLabel(Panel2, QStringLiteral("Label1"), QStringLiteral("双击修改电子病历"));
    QFont hint(QStringLiteral("宋体"));
    hint.setBold(true);
    Label1->setFont(hint);
    Label1->setStyleSheet(QStringLiteral("color: maroon;"));
    for (QWidget *w : std::initializer_list<QWidget *>{DateTimePicker3, DateTimePicker4, BitBtn29,
                                                       BitBtn30, BitBtn31, BitBtn1, Label1})
        top->addWidget(w);
    // The pending-requests button is built for transactions 4301 and 4701, the two this screen
    // sends.
    top->addWidget(
        makePendingRequestsButton(Panel2, QStringLiteral("BitBtn120"), {"4301", "4701"}));
    top->addStretch();
    layout->addWidget(Panel2);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setColumns(listColumns());
    layout->addWidget(DBGridEh1, 3);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *box = new QVBoxLayout(GroupBox1);
    Memo1 = ui::makeMemo(GroupBox1, QStringLiteral("Memo1"), true);
    Memo1->setFont(QFont(QStringLiteral("宋体")));
    box->addWidget(Memo1);
    layout->addWidget(GroupBox1, 1);

    connect(BitBtn29, &QPushButton::clicked, this, &Tfrm_dzbl::BitBtn29Click);
    connect(BitBtn30, &QPushButton::clicked, this, &Tfrm_dzbl::BitBtn30Click);
    connect(BitBtn31, &QPushButton::clicked, this, &Tfrm_dzbl::BitBtn31Click);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_dzbl::BitBtn1Click);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &Tfrm_dzbl::DBGridEh1DblClick);
    FormCreate();
}

void Tfrm_dzbl::FormCreate()
{
    Tf_base::FormCreate();
    // Both dates start at today, so the first refresh lists today's visits.
    DateTimePicker3->setDate(QDate::currentDate());
    DateTimePicker4->setDate(QDate::currentDate());
    DBGridEh1->setQuery(ADOQuery1);
    ADOQuery1->setConnection(ctx().MainConnection);
    qTemp->setConnection(ctx().MainConnection);
    SetupGrid(DBGridEh1, false, true, true);
}

void Tfrm_dzbl::BitBtn29Click()
{
    // The unit limits the list, and whether out_patientinfo has a ma column is passed to the
    // store.
    stores::openMedicalRecordVisits(
        *ADOQuery1, DateTimePicker3->date(), DateTimePicker4->date(), ctx().UnitId,
        ColumnExists(QStringLiteral("out_patientinfo"), QStringLiteral("ma")));
}

bool Tfrm_dzbl::listed() const
{
    return ADOQuery1->isOpen() && !ADOQuery1->isEmpty() && !ADOQuery1->eof();
}

// Uploads the current row through 4701. A failure is logged with LastErrMsg and its code returned,
// with nothing marked. A success is logged, with the platform's note if any, and then marked
// uploaded under the user's pid. If only the marking fails, that is logged and 0 is still
// returned, since the upload itself went through.
int Tfrm_dzbl::UploadCurrentVisit()
{
    ModuleContext &c = ctx();
    const QString visit = ADOQuery1->field(QStringLiteral("jiuzhenid")).asString();
    const int result = Tx4701InsertFixmedinsMedrcdInfo(*qTemp, c.WorkNo, visit);
    if (result != 0) {
        Memo1->appendPlainText(visit + QLatin1Char(':')
                               + ADOQuery1->field(QStringLiteral("xingming")).asString()
                               + QStringLiteral("上传错误：") + c.LastErrMsg);
        return result;
    }
    // The platform's note, if it gave one, after the visit.
    Memo1->appendPlainText(
        visit + QLatin1Char(':') + ADOQuery1->field(QStringLiteral("xingming")).asString()
        + QStringLiteral("上传成功")
        + (c.LastErrMsg.isEmpty() ? QString() : QStringLiteral("：") + c.LastErrMsg));
    if (stores::markMedicalRecordUploaded(*qTemp, visit, c.UserInfo.pid) != 0)
        Memo1->appendPlainText(visit + QStringLiteral("：已上传，但上传记录未能保存"));
    return 0;
}

void Tfrm_dzbl::BitBtn30Click()
{
    if (listed())
        UploadCurrentVisit();
}

// Only the four action buttons are switched; the pending-requests button stays enabled.
void Tfrm_dzbl::setRunning(bool running)
{
    for (QPushButton *b : {BitBtn29, BitBtn30, BitBtn31, BitBtn1})
        b->setEnabled(!running);
}

// Sends every listed row, in order, through UploadCurrentVisit. A failed visit does not stop the
// run; its outcome is only logged in Memo1. The count is read once, and the loop stops if the list
// is closed or has fewer rows than at the start. The last row tried stays current.
void Tfrm_dzbl::BitBtn31Click()
{
    if (!ADOQuery1->isOpen() || ADOQuery1->isEmpty())
        return;
    // The screen repaints between visits; no input reaches it until the end of the run.
    ui::RunGuard guard(this, QStringLiteral("病历上传"));
    setRunning(true);
    const int count = ADOQuery1->recordCount();
    for (int row = 0; row < count; ++row) {
        guard.serve();
        if (!ADOQuery1->isOpen() || row >= ADOQuery1->recordCount())
            break;
        ADOQuery1->setRecNo(row);
        UploadCurrentVisit();
    }
    setRunning(false);
}

// Sends the current visit's treatment record through 4301 only when buildTreatmentRecord found the
// visit and every statement succeeded.
void Tfrm_dzbl::BitBtn1Click()
{
    if (!listed())
        return;
    const QString visit = ADOQuery1->field(QStringLiteral("jiuzhenid")).asString();
    ordered_json input;
    if (!buildTreatmentRecord(*qTemp, visit, input))
        return;
    Tx4301AddFixmedinsOtpTrt(*qTemp, ctx().WorkNo, input);
}

// Needs a current row. It passes the visit id, binglihao, doctor name and patient name as they
// stand in the list.
void Tfrm_dzbl::DBGridEh1DblClick()
{
    if (!listed())
        return;
    // The visit's record in the editor, modally; the list is not read again afterwards.
    ShowBingLiVisit(this, ADOQuery1->field(QStringLiteral("jiuzhenid")).asString(),
                    ADOQuery1->field(QStringLiteral("binglihao")).asString(),
                    ADOQuery1->field(QStringLiteral("ysxm")).asString(),
                    ADOQuery1->field(QStringLiteral("xingming")).asString());
}

HTSYS_REGISTER_FORM(Tfrm_dzbl)

} // namespace htsys
