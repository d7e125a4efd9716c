/*
 * Shows the current cycle's local settlements (ADOQuery1) beside the centre's records downloaded
 * through the provincial gateway (ADOQuery2), one grid each. The cycle number and the interface
 * settings live in function-local statics that a module load hook clears. A download loads the
 * record file into a scratch table through ADOQuery3 and rereads the local list for the new cycle.
 * It then blanks hoscode on centre rows that have no local serial, and the row style paints those
 * rows red. Copying centre records runs in two passes: first collecting the copies, then writing
 * them after the operator confirms the count.
 */
#include "settlement/Jsdmx_SZ.h"

#include "CentreRecordFile.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "ModuleContext.h"
#include "ModuleHooks.h"
#include "PendingRequests.h"
#include "ProvincialGateway.h"
#include "RequestRecords.h"
#include "RunGuard.h"
#include "transactions/SignIn.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace htsys {

namespace {

const QString Prompt = QStringLiteral("提示");

// Runs at each module load, so the cycle starts empty and FormCreate rereads the settings.
void resetModuleWideValues()
{
    GatewayCycleNo().clear();
    InterfaceSettings().clear();
}

// The comma expression registers the hook during static initialisation; the bool exists only to
// make that call.
[[maybe_unused]] const bool hooked = (addModuleLoadHook(nullptr, &resetModuleWideValues), true);

QGroupBox *redGroup(QWidget *parent, const QString &name, const QString &caption)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QGroupBox { color: red; font-weight: bold; }"));
    return box;
}

// Column types the copy leaves out: times of day, bytes and what it does not know.
bool copiedType(int type)
{
    // Bool is copied, but copyOf turns a non-null Bool into 1 or 0. A QTime or QByteArray column
    // falls to the default case and is skipped.
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

QString &GatewayCycleNo()
{
    // Function-local static: created on first use and shared by every screen of the module until
    // the load hook clears it.
    static QString cycle;
    return cycle;
}

QMap<int, db::SysParaEntry> &InterfaceSettings()
{
    static QMap<int, db::SysParaEntry> entries;
    return entries;
}

Tfrm_jsdmx_SZ::Tfrm_jsdmx_SZ(QWidget *parent)
    : ReportScreen(parent)
{
    setObjectName(QStringLiteral("frm_jsdmx_SZ"));
    setWindowTitle(QStringLiteral("结算单明细"));
    exitVariant = ScreenExit::parentControl();
    Panel1 = TopPanel;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(50);
    BitBtn6 = ui::makeButton(Panel1, QStringLiteral("BitBtn6"), QStringLiteral("下载明细"));
    BitBtn5 = ui::makeButton(Panel1, QStringLiteral("BitBtn5"), QStringLiteral("刷新本地数据"));
    BitBtn4 = ui::makeButton(Panel1, QStringLiteral("BitBtn4"), QStringLiteral("添加明细到本地"));
    BitBtn3 = ui::makeButton(Panel1, QStringLiteral("BitBtn3"), QStringLiteral("冲正中心数据"));
    QFont struck = BitBtn3->font();
    struck.setBold(true);
    struck.setItalic(true);
    struck.setStrikeOut(true);
    // The reversal button is drawn bold, italic, struck out and red, but it works like the others
    // once enabled.
    BitBtn3->setFont(struck);
    BitBtn3->setStyleSheet(QStringLiteral("color: red;"));
    BitBtn1 = ui::makeButton(Panel1, QStringLiteral("BitBtn1"), QStringLiteral("冲正本地数据"));
    BitBtn2 = ui::makeButton(Panel1, QStringLiteral("BitBtn2"), QStringLiteral("关闭[&X]"));
    for (QPushButton *b : {BitBtn6, BitBtn5, BitBtn4, BitBtn3, BitBtn1, BitBtn2})
        TopLayout->addWidget(b);
    TopLayout->addWidget(
        makePendingRequestsButton(Panel1, QStringLiteral("BitBtn120"), {QStringLiteral("2421")}));
    TopLayout->addStretch();
    // These stay disabled until a download calls enableActions(true).
    for (QPushButton *b : {BitBtn1, BitBtn3, BitBtn4})
        b->setEnabled(false);

    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    ADOQuery2 = makeQuery(QStringLiteral("ADOQuery2"));
    ADOQuery3 = makeQuery(QStringLiteral("ADOQuery3"));
    ADOQuery = makeQuery(QStringLiteral("ADOQuery"));

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    GroupBox2 = redGroup(Splitter1, QStringLiteral("GroupBox2"), QStringLiteral("医保中心数据"));
    GroupBox1 = redGroup(Splitter1, QStringLiteral("GroupBox1"), QStringLiteral("本地数据"));
    const auto gridIn = [](QGroupBox *box, const QString &name, db::Query *query) {
        auto *grid = new ui::DataGrid(box);
        grid->setObjectName(name);
        grid->setQuery(query);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->addWidget(grid);
        return grid;
    };
    DBGridEh2 = gridIn(GroupBox2, QStringLiteral("DBGridEh2"), ADOQuery2);
    DBGridEh1 = gridIn(GroupBox1, QStringLiteral("DBGridEh1"), ADOQuery1);
    // The centre pane takes three parts of the height and the local pane two.
    Splitter1->setStretchFactor(0, 3);
    Splitter1->setStretchFactor(1, 2);
    layout()->addWidget(Splitter1);

    // Centre records without a local counterpart: their hoscode was emptied.
    DBGridEh2->setRowStyle([](const db::Query &q, int row) {
        ui::RowStyle style;
        const int column = q.fieldIndex(QStringLiteral("hoscode"));
        // If the list has no hoscode column, every row keeps the default style; only an empty
        // hoscode turns a row red.
        if (column >= 0 && q.valueAt(row, column).toString().isEmpty())
            style.background = QColor(Qt::red);
        return style;
    });

    connect(BitBtn6, &QPushButton::clicked, this, &Tfrm_jsdmx_SZ::BitBtn6Click);
    connect(BitBtn5, &QPushButton::clicked, this, &Tfrm_jsdmx_SZ::BitBtn5Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_jsdmx_SZ::BitBtn4Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_jsdmx_SZ::BitBtn3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_jsdmx_SZ::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_jsdmx_SZ::BitBtn2Click);
    // Clicking a centre row moves the local list to the row with the same yylsh.
    connect(DBGridEh2, &QAbstractItemView::clicked, this, &Tfrm_jsdmx_SZ::DBGridEh2CellClick);
    FormCreate();
}

void Tfrm_jsdmx_SZ::FormCreate()
{
    ReportScreen::FormCreate();
    setupReportGrid(DBGridEh2);
    setupReportGrid(DBGridEh1);
    // Only the first screen that finds the settings empty reads them; later screens reuse that map
    // until the module is unloaded.
    if (InterfaceSettings().isEmpty())
        db::CentreSettlementStore(*ADOQuery).readSysPara(InterfaceSettings());
}

void Tfrm_jsdmx_SZ::FormShow()
{
    ReportScreen::FormShow();
    // Showing the screen reopens the local list for GatewayCycleNo, which is empty before the
    // first download.
    BitBtn5Click();
}

// ---- the lists -------------------------------------------------------------------------

bool Tfrm_jsdmx_SZ::hasRows(const db::Query *list) const
{
    return list->isOpen() && !list->isEmpty();
}

QString Tfrm_jsdmx_SZ::textAt(const db::Query *list, int row, const char *field) const
{
    const int column = list->fieldIndex(QString::fromLatin1(field));
    // An unknown field gives an empty string instead of reading column -1. Display text is
    // compared, so matches follow what the grid shows.
    return column < 0 ? QString() : ui::DataGrid::displayText(list->valueAt(row, column));
}

int Tfrm_jsdmx_SZ::rowOf(const db::Query *list, const char *field, const QString &value) const
{
    if (!hasRows(list))
        return -1;
    // A linear scan that returns the first match, so when two local rows share a yylsh the earlier
    // one wins.
    for (int r = 0; r < list->recordCount(); ++r)
        if (textAt(list, r, field) == value)
            return r;
    return -1;
}

void Tfrm_jsdmx_SZ::enableActions(bool on)
{
    // BitBtn5 is toggled along with the three actions; BitBtn6 and BitBtn2 never are.
    for (QPushButton *b : {BitBtn1, BitBtn3, BitBtn4, BitBtn5})
        b->setEnabled(on);
}

void Tfrm_jsdmx_SZ::BitBtn5Click()
{
    openReport(ADOQuery1, [](db::Query &q) {
        return db::CentreSettlementStore(q).openLocalList(GatewayCycleNo());
    });
}

void Tfrm_jsdmx_SZ::DBGridEh2CellClick()
{
    // Needs both lists open and a current centre row.
    if (!hasRows(ADOQuery2) || ADOQuery2->eof() || !hasRows(ADOQuery1))
        return;
    const int local = rowOf(ADOQuery1, "yylsh", textAt(ADOQuery2, ADOQuery2->recNo(), "yylsh"));
    if (local >= 0) {
        ADOQuery1->setRecNo(local);
        return;
    }
    // With no match, the local cursor goes back to the first row before the warning.
    ADOQuery1->setRecNo(0);
    ShowApiMessageBox(QStringLiteral("记录不存在！"), Prompt, MB_ICONWARNING);
}

// ---- the centre's records --------------------------------------------------------------

void Tfrm_jsdmx_SZ::BitBtn6Click()
{
    ModuleContext &c = ctx();
    QString cycle;
    // The sign-in number is stored before it is checked, so an empty result also clears the
    // module's cycle.
    GetOpenSignInNo(c.WorkNo, cycle);
    GatewayCycleNo() = cycle;
    if (cycle.isEmpty()) {
        ShowApiMessageBox(QStringLiteral("请先签到 "), Prompt, MB_ICONERROR);
        return;
    }
    ui::RunGuard guard(this, QStringLiteral("下载明细"));
    // control is sent to the gateway together with the cycle. On failure it holds the message
    // shown; on success it is passed to readCentreRecordFile.
    QString control = provincialHeader(QStringLiteral("1110"), c.WorkNo, c.OperatorName);
    if (CallProvincialDll(cycle, control, GatewaySlot) != 0) {
        ShowApiMessageBox(control, QStringLiteral("错误"), MB_ICONERROR);
        return;
    }
    QVector<QVector<QVariant>> rows;
    QString error;
    if (readCentreRecordFile(control, rows, error) != 0) {
        ShowApiMessageBox(error, QStringLiteral("错误"), MB_ICONERROR);
        return;
    }
    // An empty download disables refresh and all three actions, then turns local reversal back on
    // alone.
    if (rows.isEmpty()) {
        enableActions(false);
        ShowApiMessageBox(QStringLiteral("没有要下载的数据！"), Prompt, MB_ICONERROR);
        BitBtn1->setEnabled(true);
        return;
    }
    // The scratch table is named after the work number: only a plain name can be one.
    if (!db::CentreSettlementStore::scratchNameAllowed(c.WorkNo)) {
        ShowApiMessageBox(QStringLiteral("操作员工号“%1”含有字母、数字和下划线以外的字符，"
                                         "无法建立临时表，明细未下载")
                              .arg(c.WorkNo),
                          Prompt, MB_ICONERROR);
        return;
    }
    // Rows are written to the work number's scratch table through ADOQuery3, which opens it into
    // ADOQuery2. A false result stops the screen before marking.
    if (!openReport(ADOQuery2, [&](db::Query &q) {
            return db::CentreSettlementStore(*ADOQuery3).loadCentreRecords(c.WorkNo, rows, q);
        }))
        return;
    // The local list is that of the cycle compared (before the first download it was that of
    // no cycle, and every centre record would look missing).
    BitBtn5Click();
    // A centre record without a local one of the same serial is marked by an empty hoscode.
    const int hoscode = ADOQuery2->fieldIndex(QStringLiteral("hoscode"));
    for (int r = 0; r < ADOQuery2->recordCount(); ++r)
        if (rowOf(ADOQuery1, "yylsh", textAt(ADOQuery2, r, "yylsh")) < 0 && hoscode >= 0)
            ADOQuery2->setValueAt(r, hoscode, QString());
    DBGridEh2->refresh();
    // Enables refresh and all three actions, reversal of centre records included.
    enableActions(true);
}

void Tfrm_jsdmx_SZ::BitBtn3Click()
{
    if (!hasRows(ADOQuery2) || ADOQuery2->eof())
        return;
    const int row = ADOQuery2->recNo();
    const QString yylsh = textAt(ADOQuery2, row, "yylsh");
    // A centre record cannot be reversed while a local record with its serial exists; the local
    // one has to go first.
    if (rowOf(ADOQuery1, "yylsh", yylsh) >= 0) {
        ShowApiMessageBox(QStringLiteral("本地已经存在该记录若要冲正中心明细，请先冲正本地明细"),
                          Prompt, MB_ICONWARNING);
        return;
    }
    const QString invoice = textAt(ADOQuery2, row, "num");
    const QString total = textAt(ADOQuery2, row, "ylfze");
    if (ShowApiMessageBox(QStringLiteral("确定要冲正吗？\r\n发票号码：") + invoice
                              + QStringLiteral("\r\n总金额：") + total,
                          Prompt, MB_OKCANCEL)
        != IDOK)
        return;
    const ModuleContext &c = ctx();
    BookedItem item;
    item.key = yylsh;
    item.text = QStringLiteral("冲正中心明细（流水号%1，发票号码%2，总金额%3）")
                    .arg(yylsh, invoice, total);
    // The record is created before the gateway call, and closeAccepted runs only after the call
    // succeeds.
    RequestRecord record(QStringLiteral("2421"), item, RequestRecord::Follow::ByCaller);
    QString control = provincialHeader(QStringLiteral("2421"), c.WorkNo, c.OperatorName);
    // The header carries request 2421, while the data string is "2410|", the serial, then "|01|".
    if (CallProvincialDll(QStringLiteral("2410|") + yylsh + QStringLiteral("|01|"), control,
                          GatewaySlot)
        != 0) {
        ShowApiMessageBox(control, Prompt, MB_ICONERROR);
        return;
    }
    // If the gateway has reversed the record but the record cannot be closed, it is kept with a
    // note and the operator is told to confirm it under the 2421 pending-requests button.
    if (record.closeAccepted(*ADOQuery3) != 0) {
        record.keepUnrecorded(QStringLiteral("省医保网关已冲正，但请求记录未能关闭"));
        ShowApiMessageBox(QStringLiteral("冲正成功！但流水号%1的冲正请求未能记为已办理，"
                                         "已留在“待确认的请求”中，请在其中确认为已办理。")
                              .arg(yylsh),
                          Prompt, MB_ICONWARNING);
        return;
    }
    ShowApiMessageBox(QStringLiteral("冲正成功！"), Prompt, MB_ICONINFORMATION);
}

// ---- the local records -----------------------------------------------------------------

void Tfrm_jsdmx_SZ::BitBtn1Click()
{
    if (!hasRows(ADOQuery1) || ADOQuery1->eof())
        return;
    const int row = ADOQuery1->recNo();
    const QString yylsh = textAt(ADOQuery1, row, "yylsh");
    // A centre record with the same serial asks for an extra confirmation; the second question is
    // always asked.
    if (rowOf(ADOQuery2, "yylsh", yylsh) >= 0
        && ShowApiMessageBox(QStringLiteral("中心已经存在该记录，确定要冲正吗？"), Prompt,
                             MB_OKCANCEL | MB_ICONWARNING)
               != IDOK)
        return;
    if (ShowApiMessageBox(QStringLiteral("冲正后数据不能恢复，确定要冲正本地数据吗？\r\n发票号码：")
                              + textAt(ADOQuery1, row, "num") + QStringLiteral("\r\n总金额：")
                              + textAt(ADOQuery1, row, "ylfze"),
                          Prompt, MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    // The deletion goes through ADOQuery3, and the reload that follows shows the list without the
    // record.
    db::CentreSettlementStore(*ADOQuery3).deleteLocal(yylsh);
    BitBtn5Click();
}

db::CentreRecordCopy Tfrm_jsdmx_SZ::copyOf(int row, bool insert) const
{
    // The fixed fields come first; reversal is true only for a trimmed jylx of "-1".
    db::CentreRecordCopy copy;
    copy.insert = insert;
    copy.jzlsh = textAt(ADOQuery2, row, "jzlsh");
    copy.jslsh = textAt(ADOQuery2, row, "jslsh");
    copy.yylsh = textAt(ADOQuery2, row, "yylsh");
    copy.ylfze = ADOQuery2->valueAt(row, ADOQuery2->fieldIndex(QStringLiteral("ylfze")));
    copy.jsrq2 = ADOQuery2->valueAt(row, ADOQuery2->fieldIndex(QStringLiteral("jsrq2")));
    copy.reversal = textAt(ADOQuery2, row, "jylx").trimmed() == QLatin1String("-1");
    const QStringList fields = ADOQuery2->fieldNames();
    for (int i = 0; i < fields.size(); ++i) {
        const QString &name = fields.at(i);
        // YLLB is left out whatever its case, as are columns whose type copiedType rejects.
        if (name.compare(QLatin1String("YLLB"), Qt::CaseInsensitive) == 0
            || !copiedType(ADOQuery2->fieldTypeId(i)))
            continue;
        QVariant value = ADOQuery2->valueAt(row, i);
        if (name.compare(QLatin1String("HOSCODE"), Qt::CaseInsensitive) == 0)
            value = InterfaceSettings().value(1).scode; // the organisation's own row
        else if (ADOQuery2->fieldTypeId(i) == QMetaType::Bool && !value.isNull())
            value = value.toBool() ? 1 : 0;
        copy.values.append({name, value});
    }
    return copy;
}

void Tfrm_jsdmx_SZ::BitBtn4Click()
{
    if (ShowApiMessageBox(QStringLiteral("确定要将医保中心的数据添加到本地吗？"),
                          QStringLiteral("询问"), MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    QList<db::CentreRecordCopy> copies;
    {
        ui::RunGuard guard(this, QStringLiteral("添加明细到本地"));
        ui::FrozenGrid frozen(DBGridEh2);
        db::CentreSettlementStore lookups(*ADOQuery);
        // Looks at each row the centre grid hands out for a batch.
        for (int row : DBGridEh2->batchRows()) {
            const QString jslsh = textAt(ADOQuery2, row, "jslsh");
            const QString total = textAt(ADOQuery2, row, "ylfze");
            bool known = false;
            // A row counts as known only when a local row has both the same jslsh and the same
            // ylfze text. For example, the same jslsh with 100.00 against 99.50 is still copied.
            for (int l = 0; hasRows(ADOQuery1) && l < ADOQuery1->recordCount() && !known; ++l)
                known = textAt(ADOQuery1, l, "jslsh") == jslsh
                        && textAt(ADOQuery1, l, "ylfze") == total;
            if (known)
                continue;
            bool found = false;
            QString centreNo;
            // A failed lookup stops the scan, but the copies collected so far are still offered.
            if (lookups.findBySettlement(
                    jslsh, ADOQuery2->valueAt(row, ADOQuery2->fieldIndex(QStringLiteral("ylfze"))),
                    found, centreNo)
                != 0)
                break;
            // A copy is made only when the lookup gives a blank centre number. It is an insert
            // only when no record was found; a found record goes with insert false.
            if (centreNo.trimmed().isEmpty())
                copies << copyOf(row, !found);
            guard.serve();
        }
    }
    // Cancelling here writes nothing, but the local list is still reloaded below.
    if (!copies.isEmpty()
        && ShowApiMessageBox(
               QStringLiteral("有%1条数据会被添加至本地，确定吗？").arg(copies.size()), Prompt,
               MB_OKCANCEL | MB_ICONQUESTION)
               == IDOK) {
        ui::RunGuard guard(this, QStringLiteral("添加明细到本地"));
        db::CentreSettlementStore store(*ADOQuery);
        // A copy that fails (shown) does not stop the following ones.
        for (const db::CentreRecordCopy &copy : std::as_const(copies)) {
            store.copyCentreRecord(copy);
            guard.serve();
        }
    }
    // The local list is reloaded whether or not anything was copied.
    BitBtn5Click();
}

void Tfrm_jsdmx_SZ::BitBtn2Click()
{
    exitReport();
}

HTSYS_REGISTER_HOST_FORM(Tfrm_jsdmx_SZ)

} // namespace htsys
