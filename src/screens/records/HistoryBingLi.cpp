/*
 * Searches a patient's earlier records by name, lists them in a grid and shows the texts of the
 * current row in the fields beneath it. The constructor builds the widgets and then calls
 * FormCreate, which sets the query's connection and binds it to the grid's columns. Each search
 * reopens the query, and every change of row refills the texts from the query's current record.
 * Choosing closes the dialog with result 1 only while the query holds rows; cancelling rejects it.
 */
#include "records/HistoryBingLi.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "stores/RecordLookupStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TFrmHistoryBingLi::TFrmHistoryBingLi(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(s("FrmHistoryBingLi"));
    setWindowTitle(s("历史病历"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The query belongs to the dialog; it gets its connection only in FormCreate, so FormCreate
    // must run before any search.
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery1->setObjectName(s("ADOQuery1"));
    auto *layout = new QVBoxLayout(this);
    Edit1 = ui::makeEdit(this, s("Edit1"));
    BitBtn1 = ui::makeButton(this, s("BitBtn1"), s("搜索"));
    auto *search = ui::labelled(this, s("姓名："), Edit1);
    search->addWidget(BitBtn1);
    search->addStretch();
    layout->addLayout(search);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(s("DBGridEh1"));
    layout->addWidget(DBGridEh1, 1);

    auto *detail = new QGridLayout;
    const auto memo = [this](const char *name) {
        QPlainTextEdit *m = ui::makeMemo(this, s(name), false);
        // Each text is three lines tall plus 10 pixels of margin, so the grid above keeps the
        // stretch.
        m->setFixedHeight(3 * m->fontMetrics().lineSpacing() + 10);
        return m;
    };
    Memo1 = memo("Memo1");
    Memo2 = memo("Memo2");
    Memo5 = memo("Memo5");
    Memo8 = memo("Memo8");
    Edit13 = memo("Edit13");
    Memo3 = memo("Memo3");
    Edit2 = ui::makeEdit(this, s("Edit2"));
    const std::pair<const char *, QWidget *> fields[]
        = {{"患者主述", Memo1},  {"现 病 史", Memo2}, {"辅助检查", Memo5}, {"处置或治疗：", Memo8},
           {"医嘱建议", Edit13}, {"脉案：", Memo3},   {"诊断：", Edit2}};
    // Two captioned fields per row: at 0 goes to row 0, columns 0 and 1; at 1 goes to row 0,
    // columns 2 and 3; at 6 (the diagnosis) goes to row 3, columns 0 and 1.
    int at = 0;
    for (const auto &[caption, field] : fields) {
        detail->addWidget(new QLabel(s(caption), this), at / 2, (at % 2) * 2);
        detail->addWidget(field, at / 2, (at % 2) * 2 + 1);
        ++at;
    }
    layout->addLayout(detail);
    BitBtn2 = ui::makeButton(this, s("BitBtn2"), s("选择"));
    BitBtn3 = ui::makeButton(this, s("BitBtn3"), s("取消"));
    ui::addButtonRow(layout, {}, {BitBtn2, BitBtn3});
    // With auto-default off, no button becomes the default, so Enter in the name box does not
    // press one.
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3})
        b->setAutoDefault(false);
    resize(900, 600);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmHistoryBingLi::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrmHistoryBingLi::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrmHistoryBingLi::BitBtn3Click);
    FormCreate();
}

void TFrmHistoryBingLi::FormCreate()
{
    ADOQuery1->setConnection(ctx().MainConnection);
    DBGridEh1->setColumns(
        {ui::gridColumn(s("JiuZhenRQ"), s("就诊日期"), 83),
         ui::gridColumn(s("BingLiHao"), s("病历号"), 73), ui::gridColumn(s("uname"), s("姓名"), 78),
         ui::gridColumn(s("dwname"), s("单位名称"), 115),
         ui::gridColumn(s("mobile"), s("手机"), 92), ui::gridColumn(s("sr"), s("年龄"), 42),
         ui::gridColumn(s("JBMS"), s("患者主述"), 98), ui::gridColumn(s("XBS"), s("现病史"), 91),
         ui::gridColumn(s("TGJC"), s("辅助检查"), 81), ui::gridColumn(s("YZ"), s("医嘱"), 80),
         ui::gridColumn(s("JBBM"), s("疾病"), 107), ui::gridColumn(s("CZ"), s("处置"), 77)});
    DBGridEh1->setQuery(ADOQuery1);
    SetupGrid(DBGridEh1, false, true, true);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The texts below always belong to the row the grid stands on, by mouse or by key.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFrmHistoryBingLi::DBGridEh1CellClick);
    connect(DBGridEh1, &QAbstractItemView::clicked, this, &TFrmHistoryBingLi::DBGridEh1CellClick);
}

void TFrmHistoryBingLi::BitBtn1Click()
{
    // A name that is empty after trimming only warns and returns the focus, so the query is never
    // opened for everyone.
    if (Edit1->text().trimmed().isEmpty()) {
        ShowMessageBox(s("请输入患者姓名！"), s("提示"), s("wring"), 1);
        Edit1->setFocus();
        return;
    }
    db::RecordLookupStore(*ADOQuery1).openEarlierRecords(Edit1->text());
    // Refills the texts for the row the reopened query stands on, or clears them when nothing was
    // found.
    DBGridEh1CellClick();
}

void TFrmHistoryBingLi::DBGridEh1CellClick()
{
    // Without an open query on a real record, every field is cleared. The treatment notes come
    // from MA, which is not one of the grid's columns.
    const bool any = ADOQuery1->isOpen() && !ADOQuery1->isEmpty() && !ADOQuery1->eof();
    const auto text = [&](const char *field) {
        return any ? ADOQuery1->field(s(field)).asString() : QString();
    };
    Memo1->setPlainText(text("JBMS"));
    Memo2->setPlainText(text("XBS"));
    Memo5->setPlainText(text("TGJC"));
    Memo8->setPlainText(text("CZ"));
    Edit13->setPlainText(text("YZ"));
    Edit2->setText(text("JBBM"));
    Memo3->setPlainText(text("MA"));
}

void TFrmHistoryBingLi::BitBtn2Click()
{
    // With no rows, the click does nothing and the dialog stays open; otherwise it closes with 1,
    // the same value as QDialog::Accepted.
    if (ADOQuery1->isOpen() && !ADOQuery1->isEmpty())
        done(1);
}

void TFrmHistoryBingLi::BitBtn3Click()
{
    reject();
}

// Registers the dialog with the form registry under its class.
HTSYS_REGISTER_FORM(TFrmHistoryBingLi)

} // namespace htsys
