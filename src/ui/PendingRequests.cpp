/*
 * Lists requests that were sent but whose outcome at the medical insurance platform is unknown,
 * and lets the operator mark each one as handled or not handled there. The dialog's reload() reads
 * the rows for the given transactions from the request store. It keeps ids and stillSending in
 * step with the grid rows, and settleCurrent looks both up by the current row. ShowPendingRequests
 * opens the dialog only when the store could be read and has rows. OpenPendingRequests and the
 * button from makePendingRequestsButton build on it.
 */
#include "PendingRequests.h"

#include "DialogForms.h"
#include "Dialogs.h"
#include "ModuleContext.h"
#include "RequestRecords.h"
#include "stores/RequestRecordStore.h"
#include "widgets/Controls.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace htsys {

namespace {

// Title of every message box this file shows.
const QString Caption = QStringLiteral("tarnsoft");

} // namespace

// The constructor ends with reload(), so isReadable() and rowCount() are valid as soon as the
// dialog exists, before it is shown.
TfrmPendingRequests::TfrmPendingRequests(const QStringList &transactions, QWidget *parent)
    : QDialog(parent)
    , transactions(transactions)
{
    setObjectName(QStringLiteral("TfrmPendingRequests"));
    setWindowTitle(QStringLiteral("待确认的请求"));
    Label1 = new QLabel(
        QStringLiteral("以下请求已发出，但未能确认医保平台是否已办理，在确认之前不会再次发送。"
                       "请先在医保平台查询办理结果，再逐条确认。"),
        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Grid1 = new QTableWidget(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setColumnCount(7);
    Grid1->setHorizontalHeaderLabels({QStringLiteral("交易"), QStringLiteral("内容"),
                                      QStringLiteral("发送时间"), QStringLiteral("操作员"),
                                      QStringLiteral("工作站"), QStringLiteral("情况"),
                                      QStringLiteral("报文ID")});
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->horizontalHeader()->setStretchLastSection(true);
    Grid1->verticalHeader()->hide();
    BitBtn1 = new QPushButton(QStringLiteral("平台已办理"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("平台未办理"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("关闭"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    // Enter closes: settling is never the default.
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);
    BitBtn3->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    buttons->addWidget(BitBtn3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Grid1, 1);
    layout->addLayout(buttons);
    resize(900, 360);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmPendingRequests::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmPendingRequests::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::accept);
    reload();
}

// One entry in ids per grid row, so this is the number of listed requests.
int TfrmPendingRequests::rowCount() const
{
    return int(ids.size());
}

void TfrmPendingRequests::reload()
{
    ids.clear();
    stillSending.clear();
    Grid1->setRowCount(0);
    db::Query query(ctx().MainConnection);
    // Any nonzero result from openRows leaves readable false, and ShowPendingRequests then returns
    // -1 without opening the dialog.
    readable = db::RequestRecordStore::openRows(query, transactions) == 0;
    // Both settle buttons are switched off first, so they stay off when the read fails or finds no
    // rows.
    BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(false);
    if (!readable)
        return;
    // Row r of the grid matches ids[r] and stillSending[r], because r advances once per record.
    Grid1->setRowCount(query.recordCount());
    int r = 0;
    for (query.first(); !query.eof(); query.next(), ++r) {
        const db::RequestRecordRow row = db::RequestRecordStore::rowOf(query);
        ids << row.id;
        // Non-empty only for a request that is still being sent; settleCurrent refuses such a row
        // and shows this text instead.
        stillSending << (row.sending ? stillSendingText(row) : QString());
        // The reason is written once the outcome was judged: none while the request is being
        // sent, or when its workstation stopped before.
        const QString situation = row.sending ? QStringLiteral("正在发送中")
                                  : row.reason.isEmpty()
                                      ? QStringLiteral("尚无结果（发送未正常结束）")
                                      : row.reason;
        const QString sentAt = row.sentAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QStringList cells{row.infno,       row.itemText, sentAt,   row.opter,
                                row.workstation, situation,    row.msgid};
        for (int c = 0; c < cells.size(); ++c) {
            auto *cell = new QTableWidgetItem(cells.at(c));
            // The content column's tool tip adds the raw request that was sent.
            if (c == 1)
                cell->setToolTip(row.itemText + QStringLiteral("\n\n发送的内容：") + row.request);
            Grid1->setItem(r, c, cell);
        }
    }
    Grid1->resizeColumnsToContents();
    // A long item is cut in its column; its tool tip has it in full.
    Grid1->setColumnWidth(1, qMin(Grid1->columnWidth(1), 320));
    if (!ids.isEmpty())
        Grid1->selectRow(0);
    BitBtn1->setEnabled(!ids.isEmpty());
    BitBtn2->setEnabled(!ids.isEmpty());
}

void TfrmPendingRequests::BitBtn1Click()
{
    settleCurrent(true);
}

void TfrmPendingRequests::BitBtn2Click()
{
    settleCurrent(false);
}

void TfrmPendingRequests::settleCurrent(bool booked)
{
    const int row = Grid1->currentRow();
    // Covers the case of no current row (-1) and a row beyond the lists.
    if (row < 0 || row >= ids.size())
        return;
    if (!stillSending.at(row).isEmpty()) {
        // Told without a question; the list is read again, as the run may end meanwhile.
        ShowMessageBox(stillSending.at(row), Caption, QStringLiteral("wring"), 1);
        reload();
        return;
    }
    // The content cell's text is quoted in the question so the operator can see which request is
    // meant.
    const QString what = Grid1->item(row, 1)->text();
    const QString question
        = booked
              ? QStringLiteral("确认“%1”已在医保平台办理？\r\n确认后按已办理记入本地，不再发送。")
              : QStringLiteral("确认“%1”未在医保平台办理？\r\n确认后该项可以重新发送。");
    // Any answer other than Yes leaves the record unchanged.
    if (ShowApiMessageBox(question.arg(what), Caption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // On a nonzero result, the module's last response is shown as the error. The list is read
    // again in either case, so the grid follows the store.
    if (SettleRequest(ids.at(row), booked) != 0)
        ShowMessageBox(ctx().LastResponse, Caption, QStringLiteral("error"), 1);
    reload();
}

// Returns -1 when the store could not be read and 0 when nothing is pending. Otherwise it returns
// the number of rows listed when the dialog opened.
int ShowPendingRequests(const QStringList &transactions, QWidget *parent)
{
    TfrmPendingRequests dialog(transactions, parent);
    if (!dialog.isReadable())
        return -1; // the database's error was shown
    if (dialog.rowCount() == 0)
        return 0;
    // The count is taken before the dialog runs, because each settlement reloads the list and may
    // shorten it.
    const int count = dialog.rowCount();
    execScreenDialog(&dialog, QStringLiteral("TfrmPendingRequests"));
    return count;
}

int OpenPendingRequests(const QStringList &transactions, QWidget *parent)
{
    // Only an empty list gets a notice here; the -1 case gets none.
    const int listed = ShowPendingRequests(transactions, parent);
    if (listed == 0)
        ShowMessageBox(QStringLiteral("没有待确认的请求"), Caption, QStringLiteral("info"), 1);
    return listed;
}

QPushButton *makePendingRequestsButton(QWidget *parent, const QString &name,
                                       const QStringList &transactions,
                                       std::function<void()> afterSettling)
{
    QPushButton *button = ui::makeButton(parent, name, QStringLiteral("待确认的请求"));
    // afterSettling runs only when at least one request was listed, and never on 0 or -1. It runs
    // even if the operator settled nothing.
    QObject::connect(button, &QPushButton::clicked, parent,
                     [parent, transactions, after = std::move(afterSettling)] {
                         if (OpenPendingRequests(transactions, parent) > 0 && after)
                             after();
                     });
    return button;
}

} // namespace htsys
