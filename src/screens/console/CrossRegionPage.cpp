/*
 * Builds the cross-region reconciliation page in its tab sheet and runs its buttons over one
 * in-memory list, meh_syddz, whose columns are ListFields in that order. The list is made the
 * first time the page is entered. Three things can fill it: the local settlements of the period
 * (BitBtn75), or a 1812 download for the whole period or day by day (BitBtn77, BitBtn108).
 * Reconciliation (BitBtn76) writes each row's verdict back into the list, and a centre reversal
 * (BitBtn95) removes its row. While a run lasts, the run guard is held, busy() is true and the
 * page's buttons are disabled.
 */
#include "console/CrossRegionPage.h"
#include "console/CentreReversal.h"

#include "CrossRegion.h"
#include "Dialogs.h"
#include "Envelope.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PendingRequests.h"
#include "RunGuard.h"
#include "TextRoutines.h"
#include "stores/ReconciliationStore.h"
#include "transactions/QueryReply.h"
#include "transactions/SignIn.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using nlohmann::ordered_json;
using ui::gridColumn;
using ui::makeButton;

namespace {

// Column layout of the in-memory list. inFieldOrder emits values in exactly this order, so a row
// only lines up if it follows this list. The grid shows 13 of these fields; the rest, such as the
// f-prefixed ones, senderMsgId and medType, stay in the table for reconciliation and reversal to
// read.
const QList<ui::MemField> ListFields = {
    {"mdtrtareaAdmdvs", ui::FieldType::String, 6},  {"insuplcAdmdvs", ui::FieldType::String, 6},
    {"fixmedinsNo", ui::FieldType::String, 30},     {"psnNo", ui::FieldType::String, 30},
    {"medfeeSumamt", ui::FieldType::Currency, 0},   {"optinsPaySumamt", ui::FieldType::Currency, 0},
    {"mdtrtSetlTime", ui::FieldType::String, 23},   {"trnsType", ui::FieldType::String, 3},
    {"mdtrtSeq", ui::FieldType::String, 40},        {"setlSn", ui::FieldType::String, 30},
    {"succFlag", ui::FieldType::String, 3},         {"prmmsg", ui::FieldType::String, 200},
    {"fmdtrtareaAdmdvs", ui::FieldType::String, 6}, {"finsuplcAdmdvs", ui::FieldType::String, 6},
    {"ffixmedinsNo", ui::FieldType::String, 30},    {"fpsnNo", ui::FieldType::String, 30},
    {"fmdtrtSeq", ui::FieldType::String, 20},       {"fsetlSn", ui::FieldType::String, 30},
    {"psnCashpay", ui::FieldType::Currency, 0},     {"senderMsgId", ui::FieldType::String, 30},
    {"medType", ui::FieldType::String, 6},
};

// Turns a stored amount into text by passing it through whole cents, the same path downloadedRow
// takes for amounts from the answer, so local and downloaded rows carry amounts written alike.
QString amountText(const QVariant &value)
{
    Decimal amount;
    Decimal::parse(value.toString().trimmed(), &amount);
    return Decimal::fromCents(amount.toCents()).toString();
}

// A row of the list from an element of a 1812 answer.
QVariantMap downloadedRow(const ordered_json &e, const QString &institution)
{
    QVariantMap row;
    for (const char *name : {"mdtrtareaAdmdvs", "insuplcAdmdvs", "trnsType", "mdtrtSeq", "setlSn",
                             "psnNo", "senderMsgId", "medType"})
        row.insert(QString::fromLatin1(name), memberText(e, name));
    for (const char *name : {"medfeeSumamt", "psnCashpay", "optinsPaySumamt"})
        row.insert(QString::fromLatin1(name),
                   Decimal::fromCents(jsonAmount(jsonMember(e, name)).toCents()).toString());
    row.insert(QStringLiteral("mdtrtSetlTime"), UnixTimeToText(memberText(e, "mdtrtSetlTime")));
    row.insert(QStringLiteral("fixmedinsNo"), institution);
    return row;
}

// A field missing from the map yields an empty QVariant, so every row has one value per ListFields
// entry whatever the map holds.
QVector<QVariant> inFieldOrder(const QVariantMap &row)
{
    QVector<QVariant> values;
    for (const ui::MemField &f : ListFields)
        values << row.value(f.name);
    return values;
}

} // namespace

// The sheet is the QObject parent, so this object is destroyed with the sheet. BitBtn121 gets no
// click handler here and is left out of setRunning, so it stays usable during a run.
CrossRegionPage::CrossRegionPage(QWidget *TabSheet25, db::Query *ADOQuery1)
    : QObject(TabSheet25)
    , TabSheet25(TabSheet25)
    , ADOQuery1(ADOQuery1)
{
    QWidget *page = TabSheet25;
    auto *layout = new QVBoxLayout(page);
    DateTimePicker17 = ui::makeDatePicker(page, "DateTimePicker17");
    DateTimePicker18 = ui::makeDatePicker(page, "DateTimePicker18");
    ComboBox41 = ui::makeDropDown(page, "ComboBox41");
    BitBtn75 = makeButton(page, "BitBtn75", "刷新数据");
    BitBtn76 = makeButton(page, "BitBtn76", "异地对账");
    BitBtn77 = makeButton(page, "BitBtn77", "获取未对账数据");
    BitBtn108 = makeButton(page, "BitBtn108", "连续获取未对账数据");
    BitBtn95 = makeButton(page, "BitBtn95", "冲正中心数据");
    BitBtn95->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // Takes the transaction codes of this page's requests, 1505 and 2601.
    BitBtn121 = makePendingRequestsButton(page, QStringLiteral("BitBtn121"), {"1505", "2601"});

    auto *top = new QHBoxLayout;
    top->addLayout(ui::labelled(page, QStringLiteral("时间区间："), DateTimePicker17));
    top->addWidget(DateTimePicker18);
    top->addLayout(ui::labelled(page, QStringLiteral("交易号列表："), ComboBox41));
    for (QPushButton *b : {BitBtn75, BitBtn76, BitBtn77, BitBtn108, BitBtn95, BitBtn121})
        top->addWidget(b);
    top->addStretch();
    layout->addLayout(top);
    grid_syddz = new ui::DataGrid(page);
    grid_syddz->setObjectName(QStringLiteral("grid_syddz"));
    // The grid takes three parts of the height to the memo's one.
    layout->addWidget(grid_syddz, 3);
    Memo5 = ui::makeMemo(page, "Memo5", true);
    layout->addWidget(Memo5, 1);

    connect(BitBtn75, &QPushButton::clicked, this, &CrossRegionPage::BitBtn75Click);
    connect(BitBtn76, &QPushButton::clicked, this, &CrossRegionPage::BitBtn76Click);
    connect(BitBtn77, &QPushButton::clicked, this, &CrossRegionPage::BitBtn77Click);
    connect(BitBtn108, &QPushButton::clicked, this, &CrossRegionPage::BitBtn108Click);
    connect(BitBtn95, &QPushButton::clicked, this, &CrossRegionPage::BitBtn95Click);
}

CrossRegionPage::~CrossRegionPage() = default;

void CrossRegionPage::createList()
{
    // Made lazily, on the first enterPage; until then meh_syddz is null, which BitBtn76Click and
    // BitBtn95Click check for.
    meh_syddz = new ui::MemTable(this);
    meh_syddz->setObjectName(QStringLiteral("meh_syddz"));
    meh_syddz->setFields(ListFields);
    meh_syddz->createTable();
    ui::GridColumn flag = gridColumn("succFlag", "对账标志", 58);
    // The grid shows succFlag as 失败 or 成功 rather than 0 or 1; the codes come from the
    // reconciliation callback.
    flag.valueNames = {{"0", "失败"}, {"1", "成功"}};
    grid_syddz->setColumns(
        {gridColumn("mdtrtareaAdmdvs", "就医地", 74), gridColumn("insuplcAdmdvs", "参保地", 73),
         gridColumn("fixmedinsNo", "机构编码", 99), gridColumn("psnNo", "个人编码", 177),
         gridColumn("medfeeSumamt", "费用总额", 80), gridColumn("optinsPaySumamt", "报销金额", 75),
         gridColumn("mdtrtSetlTime", "结算时间", 88), gridColumn("trnsType", "交易类型", 56),
         gridColumn("mdtrtSeq", "就诊号", 107), gridColumn("setlSn", "结算流水号", 118),
         gridColumn("psnCashpay", "个人现金支付", 79), flag,
         gridColumn("prmmsg", "错误信息", 103)});
    grid_syddz->setQuery(meh_syddz);
    SetupGrid(grid_syddz, false, true, true);
    grid_syddz->setEditable(false);
}

void CrossRegionPage::enterPage()
{
    // The table's existence marks the page as prepared, so all of what follows runs only once.
    if (meh_syddz)
        return;
    createList();
    // The period resets to today only when its end lies before today. For example, an end left at
    // yesterday becomes today, while an end already today or later is kept.
    if (QDate::currentDate() > DateTimePicker18->date()) {
        DateTimePicker17->setDate(QDate::currentDate());
        DateTimePicker18->setDate(QDate::currentDate());
    }
    if (ComboBox41->count() == 0) {
        ui::addCodeItem(ComboBox41, QStringLiteral("2102"), QStringLiteral("药店结算"));
        ui::addCodeItem(ComboBox41, QStringLiteral("2103"), QStringLiteral("药店结算撤销"));
        ui::addCodeItem(ComboBox41, QStringLiteral("2207"), QStringLiteral("门诊结算"));
        ui::addCodeItem(ComboBox41, QStringLiteral("2208"), QStringLiteral("门诊结算撤销"));
        // Starts with nothing chosen, so a unit kind other than 1 or 2 leaves the reversal
        // transaction unchosen.
        ui::selectIndex(ComboBox41, -1);
    }
    const int kind = ctx().UserInfo.unit_kind;
    // Kind 1 preselects 2102 (药店结算) and kind 2 preselects 2207 (门诊结算), by their positions in the
    // list just filled.
    if (kind == 1)
        ui::selectIndex(ComboBox41, 0);
    else if (kind == 2)
        ui::selectIndex(ComboBox41, 2);
}

void CrossRegionPage::setRunning(bool on)
{
    // busy() is simply whether this guard exists, so creating or resetting it is what starts and
    // ends a run.
    if (on)
        guard = std::make_unique<ui::RunGuard>(TabSheet25, QStringLiteral("异地对账"));
    else
        guard.reset();
    for (QPushButton *b : {BitBtn75, BitBtn76, BitBtn77, BitBtn108, BitBtn95})
        b->setEnabled(!on);
}

// ---- the local list and 1505 ----------------------------------------------------------

void CrossRegionPage::BitBtn75Click()
{
    ModuleContext &c = ctx();
    // Ensures the list and grid exist even if the page was never entered.
    enterPage();
    if (c.InstitutionCode.isEmpty())
        EnsureInsuranceConfig(c.WorkNo);
    db::Query list(c.MainConnection);
    // A nonzero result abandons the refresh and leaves the list as it was.
    if (db::ReconciliationStore(list).openCrossRegionList(
            DateTimePicker17->date().toString(QStringLiteral("yyyy-MM-dd")),
            DateTimePicker18->date().toString(QStringLiteral("yyyy-MM-dd")), c.CrossRegionAreaCode,
            c.PoolingAreaCode, c.ProvincialFlag == 1, c.UserInfo.unit_code)
        != 0)
        return;
    QVector<QVector<QVariant>> rows;
    rows.reserve(list.recordCount());
    for (list.first(); !list.eof(); list.next()) {
        QVariantMap row;
        for (const ui::MemField &f : ListFields) {
            // Only the fields the statement returns are copied; the rest come out empty through
            // inFieldOrder.
            if (!list.hasField(f.name))
                continue;
            const db::Field field = list.field(f.name);
            if (f.type == ui::FieldType::Currency)
                row.insert(f.name, amountText(field.value()));
            else if (f.name == QLatin1String("mdtrtSetlTime"))
                row.insert(f.name,
                           field.asDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            else
                row.insert(f.name, field.asString());
        }
        rows << inFieldOrder(row);
    }
    // The refresh replaces the list instead of adding to it, and the cursor is put on the first
    // row.
    meh_syddz->clearRows();
    meh_syddz->appendRows(std::move(rows));
    meh_syddz->first();
}

void CrossRegionPage::BitBtn76Click()
{
    if (!meh_syddz || !meh_syddz->isOpen() || busy())
        return;
    ModuleContext &c = ctx();
    if (meh_syddz->isEmpty()) {
        Memo5->appendPlainText(QStringLiteral("没有要对账的异地结算数据。"));
        return;
    }
    // AreaMode is set to 3 before the run and is not restored afterwards.
    c.AreaMode = 3;
    // If the page is gone when the run returns, nothing more is touched, including
    // setRunning(false), since the guard went with the object.
    const QPointer<CrossRegionPage> alive(this);
    setRunning(true);
    CrossRegionRun run;
    {
        // The grid stays frozen only for the run's scope and is unfrozen before refresh shows the
        // new verdicts.
        const ui::FrozenGrid frozen(grid_syddz);
        run = ReconcileCrossRegion(
            *meh_syddz, c.WorkNo,
            [this](int row, const QString &succFlag, const QString &prmmsg) {
                meh_syddz->setValue(row, QStringLiteral("succFlag"), succFlag);
                meh_syddz->setValue(row, QStringLiteral("prmmsg"), prmmsg);
            },
            [this](const QString &text) { Memo5->appendPlainText(text); });
    }
    if (!alive)
        return;
    grid_syddz->refresh();
    // Settlements with a pending request awaiting confirmation are held back unsent, and their
    // identifiers are listed so they can be confirmed from the pending-requests button.
    if (!run.held.isEmpty())
        Memo5->appendPlainText(
            QStringLiteral(
                "以下%1笔结算有待确认的对账请求，本次未发送（请在“待确认的请求”中确认）：")
                .arg(run.held.size())
            + run.held.join(QLatin1Char(',')));
    Memo5->appendPlainText(QStringLiteral("异地对账：发送%1批，%2批未被接收，标记%3笔。")
                               .arg(run.batches)
                               .arg(run.refused)
                               .arg(run.marked));
    setRunning(false);
}

// ---- 1812 --------------------------------------------------------------------------

bool CrossRegionPage::download(const QDate &from, const QDate &to, qint64 &version, bool dayByDay)
{
    ModuleContext &c = ctx();
    QVector<QVector<QVariant>> rows;
    const UnreconciledDownload d = DownloadUnreconciled(
        *ADOQuery1, c.WorkNo, c.InstitutionCode, from.toString(QStringLiteral("yyyyMMdd")),
        to.toString(QStringLiteral("yyyyMMdd")), version,
        [&](const ordered_json &e) { rows << inFieldOrder(downloadedRow(e, c.InstitutionCode)); });
    // Rows collected before a stop are kept, so a failed or cut-short download still leaves its
    // earlier pages in the list.
    meh_syddz->appendRows(std::move(rows));
    QString stop;
    switch (d.status) {
    case UnreconciledDownload::Done:
        return true;
    case UnreconciledDownload::NoData:
        // In a single-range download an empty list means nothing was pending, shown as a warning;
        // otherwise the download simply finished. Day by day stays silent here and reports once at
        // the end.
        if (!dayByDay)
            ShowMessageBox(meh_syddz->isEmpty() ? QStringLiteral("没有未对账的数据！")
                                                : QStringLiteral("下载已完成！"),
                           messageCaption(),
                           meh_syddz->isEmpty() ? QStringLiteral("wring") : QStringLiteral("info"),
                           1);
        return true;
    case UnreconciledDownload::Failed:
        // A refusal has been shown by the procedure; a failure without an answer to read
        // (the same code) is said here.
        if (d.code != -1
            || (!c.LastResponse.isEmpty() && !parsePlatformReply(c.LastResponse).refused()))
            stop = QStringLiteral("获取未对账数据失败：") + c.LastResponse.left(500);
        break;
    case UnreconciledDownload::Unreadable:
        stop = QStringLiteral("医保平台返回的未对账数据无法读取，下载已停止：")
               + c.LastResponse.left(500);
        break;
    case UnreconciledDownload::NoProgress:
        // The version passed in by reference holds the last value the service gave, and the
        // message quotes it.
        stop = QStringLiteral("医保平台返回的数据版本没有前进（%1），下载已停止，以免重复获取。")
                   .arg(version);
        break;
    case UnreconciledDownload::PageLimit:
        stop = QStringLiteral("已获取%1页，达到上限，下载已停止。").arg(CrossRegionPageLimit);
        break;
    }
    if (dayByDay)
        stop += QStringLiteral("\n连续获取停止于%1，该日及之后的日期未获取完。")
                    .arg(from.toString(QStringLiteral("yyyy-MM-dd")));
    // Only a message with text is shown, but false is returned in every case that reaches this
    // point.
    if (!stop.trimmed().isEmpty())
        ShowMessageBox(stop.trimmed(), messageCaption(), QStringLiteral("error"), 1);
    return false;
}

void CrossRegionPage::BitBtn77Click()
{
    if (busy())
        return;
    ModuleContext &c = ctx();
    enterPage();
    if (c.InstitutionCode.isEmpty())
        EnsureInsuranceConfig(c.WorkNo);
    // The list is emptied before the download so that only this period's rows remain; version 0
    // starts from the beginning.
    meh_syddz->clearRows();
    const QPointer<CrossRegionPage> alive(this);
    setRunning(true);
    qint64 version = 0;
    // The result is not needed here because download has already shown any stop.
    download(DateTimePicker17->date(), DateTimePicker18->date(), version, false);
    if (alive)
        setRunning(false);
}

void CrossRegionPage::BitBtn108Click()
{
    if (busy())
        return;
    ModuleContext &c = ctx();
    enterPage();
    if (c.InstitutionCode.isEmpty())
        EnsureInsuranceConfig(c.WorkNo);
    // The list is cleared even when the range is empty and the method then returns without
    // running.
    meh_syddz->clearRows();
    const QDate first = DateTimePicker17->date(), last = DateTimePicker18->date();
    if (last < first)
        return;
    const QPointer<CrossRegionPage> alive(this);
    setRunning(true);
    // The data version is carried from day to day.
    qint64 version = 0;
    bool completed = true;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        // The start picker follows the day being fetched, showing progress, and is set back to the
        // first day once the loop ends.
        DateTimePicker17->setDate(day);
        // Each day is fetched on its own. At the first day that stops short the loop ends, and
        // download has already named that day.
        if (!download(day, day, version, true)) {
            completed = false;
            break;
        }
        if (!alive)
            return;
        guard->serve();
    }
    if (!alive)
        return;
    DateTimePicker17->setDate(first);
    setRunning(false);
    if (completed)
        ShowMessageBox(QStringLiteral("下载已完成！"), messageCaption(), QStringLiteral("info"), 1);
}

// ---- 2601 --------------------------------------------------------------------------

void CrossRegionPage::BitBtn95Click()
{
    // Acts on the current row of the list; an empty or unopened list, or a running job, does
    // nothing.
    if (!meh_syddz || !meh_syddz->isOpen() || meh_syddz->isEmpty() || busy())
        return;
    // The row position is taken before the reversal so that the same row is the one deleted
    // afterwards.
    const int current = meh_syddz->recNo();
    CentreRow row;
    row.msgid = meh_syddz->field(QStringLiteral("senderMsgId")).asString();
    row.feeCents = meh_syddz->field(QStringLiteral("medfeeSumamt")).asCents();
    row.psnNo = meh_syddz->field(QStringLiteral("psnNo")).asString();
    row.setlId = meh_syddz->field(QStringLiteral("setlSn")).asString();
    row.insuredArea = meh_syddz->field(QStringLiteral("insuplcAdmdvs")).asString();
    const QPointer<CrossRegionPage> alive(this);
    // The row leaves the list only when the reversal reports success and the page still exists.
    // ComboBox41 supplies the transaction being undone.
    if (ReverseCentreSettlement(row, ComboBox41, CentreReversalPage::CrossRegion, *ADOQuery1)
        && alive)
        meh_syddz->deleteRow(current);
}

} // namespace htsys
