/*
 * Maintains the organisation's own disease list beside the disease catalogue. The upper grid reads
 * the catalogue through ADOQuery1, the lower grid reads the organisation's diseases through
 * ADOQuery2, and ADOQuery3 carries the writes. Catalogue rows are added to the own list one at a
 * time or by selection, and own rows are invalidated singly or all at once behind a code. Pinyin
 * codes are filled in the catalogue and wubi codes in the own list, row by row under a run guard.
 * The catalogue can be exported to a tab-separated text file and lines imported from a file, and
 * moving in the lower grid moves the catalogue to the same code.
 */
#include "catalogue/JBMC.h"

#include "AccessCodes.h"
#include "AppPaths.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PinyinInitials.h"
#include "ReportScreen.h"
#include "RunGuard.h"
#include "TextFiles.h"
#include "catalogue/ListRows.h"
#include "stores/DiseaseCatalogueStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;

namespace {

const QString Title = QStringLiteral("提示");
const QString CodeField = QStringLiteral("疾病编码");
const QString NameField = QStringLiteral("疾病名称");

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// ownList decides only the text of a 0 valid flag: 已删除 in the own list, blank in the catalogue.
// Kind codes blank, 0 and 4 all read 无效.
QVector<ui::GridColumn> diseaseColumns(bool ownList)
{
    const QMap<QString, QString> valid{{s("1"), s("有效")},
                                       {s("0"), ownList ? s("已删除") : QString()}};
    const QMap<QString, QString> kinds{{s("1"), s("西医")}, {s("2"), s("中医")},
                                       {s("3"), s("证候")}, {QString(), s("无效")},
                                       {s("4"), s("无效")}, {s("0"), s("无效")}};
    return {ui::gridColumn(s("疾病编码"), s("疾病编码"), 83),
            ui::gridColumn(s("疾病名称"), s("疾病名称"), 201),
            ui::gridColumn(s("拼音码"), s("拼音码"), 111),
            ui::gridColumn(s("五笔码"), s("五笔码"), 105),
            ui::gridColumn(s("备注"), s("备注"), 130),
            ui::gridColumn(s("开始时间"), s("开始日期"), 81),
            ui::gridColumn(s("终止时间"), s("结束日期"), 75),
            ui::gridColumn(s("附加码"), s("附码"), 80),
            ui::gridColumn(s("有效标志"), s("有效标志"), 55, valid),
            ui::gridColumn(s("病种标识码"), s("病种标识码"), 78, kinds)};
}

// The share of done in total, where no total counts as 100. Example: 3 of 8 with 2 decimals gives
// 37.50%.
QString percent(int done, int total, int decimals)
{
    const double share = total > 0 ? double(done) / total * 100 : 100;
    return QString::number(share, 'f', decimals) + QLatin1Char('%');
}

} // namespace

TfrmJBMC::TfrmJBMC(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(s("frmJBMC"));
    setWindowTitle(s("疾病目录维护"));
    // The screen is deleted when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    ComboBox2
        = ui::makeDropDown(this, "ComboBox2", {s("全部"), s("西医"), s("中医诊断"), s("中医证候")});
    BitBtn15 = makeButton(this, "BitBtn15", "刷新");
    ComboBox1 = ui::makeDropDown(this, "ComboBox1");
    Edit1 = ui::makeEdit(this, "Edit1");
    BitBtn1 = makeButton(this, "BitBtn1", "查询[&Q]");
    BitBtn12 = makeButton(this, "BitBtn12", "导出");
    BitBtn13 = makeButton(this, "BitBtn13", "导入");
    BitBtn8 = makeButton(this, "BitBtn8", "拼音码转换[1]");
    BitBtn9 = makeButton(this, "BitBtn9", "五笔转换[2]");
    BitBtn11 = makeButton(this, "BitBtn11", "老目录转智慧医保");
    BitBtn2 = makeButton(this, "BitBtn2", "关闭");
    top->addLayout(ui::labelled(this, s("分类查询："), ComboBox2));
    top->addWidget(BitBtn15);
    top->addLayout(ui::labelled(this, s("输入法："), ComboBox1));
    top->addLayout(ui::labelled(this, s("查询疾病："), Edit1));
    for (QWidget *w : {static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn12),
                       static_cast<QWidget *>(BitBtn13), static_cast<QWidget *>(BitBtn8),
                       static_cast<QWidget *>(BitBtn9), static_cast<QWidget *>(BitBtn11)})
        top->addWidget(w);
    top->addStretch();
    top->addWidget(BitBtn2);
    layout->addLayout(top);
    PB = new QProgressBar(this);
    PB->setObjectName(s("PB"));
    PB->setVisible(false);
    layout->addWidget(PB);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(s("DBGridEh1"));
    layout->addWidget(DBGridEh1, 3);

    auto *bar = new QHBoxLayout;
    BitBtn3 = makeButton(this, "BitBtn3", "加入[&A]");
    BitBtn14 = makeButton(this, "BitBtn14", "批量添加目录");
    BitBtn7 = makeButton(this, "BitBtn7", "删除单个疾病");
    BitBtn10 = makeButton(this, "BitBtn10", "全部删除");
    BitBtn16 = makeButton(this, "BitBtn16", "刷新数据");
    BitBtn17 = makeButton(this, "BitBtn17", "清除已经作废诊断");
    BitBtn18 = makeButton(this, "BitBtn18", "...");
    for (QPushButton *b : {BitBtn3, BitBtn14, BitBtn7, BitBtn10, BitBtn16, BitBtn17, BitBtn18})
        bar->addWidget(b);
    bar->addStretch();
    layout->addLayout(bar);
    DBGridEh2 = new ui::DataGrid(this);
    DBGridEh2->setObjectName(s("DBGridEh2"));
    layout->addWidget(DBGridEh2, 2);

    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery2 = new db::Query(nullptr, this);
    ADOQuery3 = new db::Query(nullptr, this);

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmJBMC::BitBtn1Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TfrmJBMC::BitBtn1Click);
    connect(BitBtn15, &QPushButton::clicked, this, &TfrmJBMC::BitBtn15Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmJBMC::BitBtn3Click);
    connect(BitBtn14, &QPushButton::clicked, this, &TfrmJBMC::BitBtn14Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TfrmJBMC::BitBtn7Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TfrmJBMC::BitBtn10Click);
    connect(BitBtn16, &QPushButton::clicked, this, &TfrmJBMC::BitBtn16Click);
    connect(BitBtn17, &QPushButton::clicked, this, &TfrmJBMC::BitBtn17Click);
    connect(BitBtn11, &QPushButton::clicked, this, &TfrmJBMC::BitBtn11Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TfrmJBMC::BitBtn8Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TfrmJBMC::BitBtn9Click);
    connect(BitBtn18, &QPushButton::clicked, this, &TfrmJBMC::BitBtn18Click);
    connect(BitBtn12, &QPushButton::clicked, this, &TfrmJBMC::BitBtn12Click);
    connect(BitBtn13, &QPushButton::clicked, this, &TfrmJBMC::BitBtn13Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmJBMC::BitBtn2Click);
    // A double click on either grid adds the catalogue's current row; on the lower grid, the click
    // before it has already moved the catalogue to that code when the catalogue has it.
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TfrmJBMC::BitBtn3Click);
    connect(DBGridEh2, &QAbstractItemView::doubleClicked, this, &TfrmJBMC::BitBtn3Click);
    connect(DBGridEh2, &QAbstractItemView::clicked, this, &TfrmJBMC::DBGridEh2CellClick);
    // Watched so the arrow keys in the lower grid move the catalogue too, see eventFilter.
    DBGridEh2->installEventFilter(this);
    FormCreate();
}

// The one fixed file that the export writes.
QString TfrmJBMC::exportPath()
{
    return AppPaths::file(s("05_疾病目录.txt"));
}

void TfrmJBMC::FormCreate()
{
    const ModuleContext &c = ctx();
    // Input methods are the desktop's own here: the list offers only the blank entry.
    ComboBox1->addItem(QString());
    ComboBox1->setCurrentIndex(0);
    DBGridEh1->setColumns(diseaseColumns(false));
    DBGridEh2->setColumns(diseaseColumns(true));
    DBGridEh1->setQuery(ADOQuery1);
    DBGridEh2->setQuery(ADOQuery2);
    SetupGrid(DBGridEh1, false, true, true);
    SetupGrid(DBGridEh2, false, c.GridTitleButtons, c.GridLocalSort);
    ADOQuery2->setConnection(c.MainConnection);
    ADOQuery3->setConnection(c.MainConnection);
    // The catalogue is read from the local store when it holds it; a centralised system
    // reads it only on 刷新.
    ADOQuery1->setConnection(c.SqliteConnection);
    // A non-centralised system reads the local store quietly and falls back to the main connection
    // when there is no local connection, the read fails or it gives no rows.
    if (!c.UserInfo.centralised) {
        if (!c.SqliteConnection || stores::openDiseaseCatalogueQuietly(*ADOQuery1) != 0
            || ADOQuery1->isEmpty()) {
            ADOQuery1->setConnection(c.MainConnection);
            stores::openDiseaseCatalogue(*ADOQuery1);
        }
    }
    openOwnList();
}

// ---- the catalogue ------------------------------------------------------------------

void TfrmJBMC::BitBtn1Click()
{
    // A part of the name, code, pinyin or wubi code, in any letter case; blanks: every row.
    const QString text = Edit1->text().trimmed().isEmpty() ? QString() : Edit1->text();
    // A blank search clears the filter and shows every row; a non-blank one keeps its spaces as
    // typed.
    if (text.isEmpty()) {
        DBGridEh1->setRowFilter({});
        return;
    }
    DBGridEh1->setRowFilter([text](const db::Query &q, int row) {
        for (const char *field : {"疾病名称", "疾病编码", "拼音码", "五笔码"})
            if (catalogue::rowText(q, row, s(field)).contains(text, Qt::CaseInsensitive))
                return true;
        return false;
    });
}

void TfrmJBMC::BitBtn15Click()
{
    // With no connection the main one is used; otherwise the catalogue is read again wherever its
    // query points.
    if (!ADOQuery1->connection())
        ADOQuery1->setConnection(ctx().MainConnection);
    // The kind chosen in the drop-down, passed by its index, narrows the read.
    stores::openDiseaseCatalogue(*ADOQuery1, ComboBox2->currentIndex());
}

bool TfrmJBMC::catalogueHasRows() const
{
    return ADOQuery1->isOpen() && !ADOQuery1->isEmpty();
}

bool TfrmJBMC::ownListHasRows() const
{
    return ADOQuery2->isOpen() && !ADOQuery2->isEmpty();
}

void TfrmJBMC::openOwnList()
{
    stores::openOwnDiseases(*ADOQuery2, ctx().UserInfo.orgid);
}

void TfrmJBMC::rereadOwnRow(const QString &code)
{
    // Reads only the changed code again and puts it into the lower list, so the list keeps its
    // place instead of reopening; a failed read changes nothing.
    db::Query row(ctx().MainConnection);
    if (stores::openOwnDisease(row, code, ctx().UserInfo.orgid) != 0)
        return;
    catalogue::putRow(*ADOQuery2, CodeField, code, row);
    DBGridEh2->refresh();
}

void TfrmJBMC::BitBtn3Click()
{
    // Only the row the operator sees: a search that hides it leaves none.
    if (!catalogueHasRows() || ADOQuery1->eof())
        return;
    // The current row of the catalogue query, the one the grid shows as current.
    const int row = ADOQuery1->recNo();
    const QString code = catalogue::rowText(*ADOQuery1, row, CodeField);
    // On a failed add the lower list is left as it was.
    if (stores::addOwnDiseases(*ADOQuery3, *ADOQuery1, {row}, ctx().UserInfo.orgid, true) != 0)
        return;
    rereadOwnRow(code);
}

void TfrmJBMC::BitBtn14Click()
{
    if (!catalogueHasRows())
        return;
    // Every row the selection covers is added in one call, then the whole lower list is reopened.
    const QVector<int> rows = DBGridEh1->batchRows();
    if (stores::addOwnDiseases(*ADOQuery3, *ADOQuery1, rows, ctx().UserInfo.orgid, false) != 0)
        return;
    openOwnList();
}

// ---- the organisation's diseases ------------------------------------------------------

void TfrmJBMC::BitBtn7Click()
{
    if (!ownListHasRows() || ADOQuery2->eof())
        return;
    if (ShowApiMessageBox(s("确定要删除吗？"), Title, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // The disease the operator chose in the lower list, whether the catalogue has it or not.
    const QString code = catalogue::rowText(*ADOQuery2, ADOQuery2->recNo(), CodeField);
    if (stores::invalidateOwnDisease(*ADOQuery3, code, ctx().UserInfo.orgid) != 0)
        return;
    // Read again so the lower list shows the row's stored state.
    rereadOwnRow(code);
}

void TfrmJBMC::BitBtn10Click()
{
    // Anything but the maintenance code, a cancel included, leaves the list alone.
    if (ShowInputBox(s("将删除全部中心和本地病症？"), s("请输入密码"), QString(), false)
        != access::MaintenanceCode)
        return;
    if (stores::invalidateOwnDiseases(*ADOQuery3, ctx().UserInfo.orgid) != 0)
        return;
    openOwnList();
}

void TfrmJBMC::BitBtn16Click()
{
    // Closed first so the reopen reads the table afresh.
    ADOQuery2->close();
    openOwnList();
}

void TfrmJBMC::BitBtn17Click()
{
    // The list is reopened only after a successful removal.
    if (stores::removeDiseasesNotInCatalogue(*ADOQuery3) == 0)
        openOwnList();
}

void TfrmJBMC::BitBtn11Click()
{
    if (ShowApiMessageBox(s("将老系统常用目录转换成智慧系统使用的目录？"), Title, MB_OKCANCEL)
        != IDOK)
        return;
    // The list is reopened only when the conversion succeeds.
    if (stores::takeKindsFromProvincialList(*ADOQuery3) == 0)
        openOwnList();
}

void TfrmJBMC::DBGridEh2CellClick()
{
    if (!ownListHasRows() || ADOQuery2->eof() || !ADOQuery1->isOpen())
        return;
    const QString code = catalogue::rowText(*ADOQuery2, ADOQuery2->recNo(), CodeField);
    const int at = ADOQuery1->recNo();
    if (!ADOQuery1->locate(CodeField, code))
        ADOQuery1->setRecNo(at); // no move when the catalogue lacks the code
}

bool TfrmJBMC::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGridEh2 && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // On key release, so the lower grid's current row has already moved when the catalogue
        // follows it.
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            DBGridEh2CellClick();
    }
    // The event always passes on, so the grid still handles the keys itself.
    return QWidget::eventFilter(watched, event);
}

// ---- pinyin and wubi codes ------------------------------------------------------------

void TfrmJBMC::fillPinyin(QPushButton *button, bool onlyBlank)
{
    // With onlyBlank (拼音码转换) only rows without a pinyin code are filled; otherwise (the ...
    // button) every row with a name is rewritten.
    if (!catalogueHasRows())
        return;
    const QVector<int> rows = DBGridEh1->batchRows();
    // The update goes where the catalogue was read from.
    db::Query statement(ADOQuery1->connection());
    const int pinyinColumn = ADOQuery1->fieldIndex(s("拼音码"));
    {
        ui::RunGuard guard(this, button->text());
        const ui::FrozenGrid frozen(DBGridEh1);
        for (int i = 0; i < rows.size(); ++i) {
            const int row = rows.at(i);
            const QString name = catalogue::rowText(*ADOQuery1, row, NameField).trimmed();
            const bool blank = catalogue::rowText(*ADOQuery1, row, s("拼音码")).trimmed().isEmpty();
            if (!name.isEmpty() && (blank || !onlyBlank)) {
                // At most 14 initials are stored.
                const QString pinyin = GetPinyinInitials(name, 14).left(14);
                if (stores::setCataloguePinyin(
                        statement, catalogue::rowText(*ADOQuery1, row, CodeField), pinyin)
                    != 0)
                    break; // the box said why; the rows after it keep theirs
                // The query's copy changes only after the store accepted the value.
                ADOQuery1->setValueAt(row, pinyinColumn, pinyin);
            }
            // Progress on the button with two decimals; skipped rows count too.
            button->setText(s("已完成") + percent(i + 1, int(rows.size()), 2));
            // A true answer from the guard ends the run early.
            if (guard.serve())
                break;
        }
    }
    DBGridEh1->refresh();
}

void TfrmJBMC::BitBtn8Click()
{
    fillPinyin(BitBtn8, true);
}

void TfrmJBMC::BitBtn18Click()
{
    fillPinyin(BitBtn18, false);
}

void TfrmJBMC::BitBtn9Click()
{
    if (!ownListHasRows())
        return;
    const QVector<int> rows = DBGridEh2->batchRows();
    const int wubiColumn = ADOQuery2->fieldIndex(s("五笔码"));
    {
        ui::RunGuard guard(this, BitBtn9->text());
        const ui::FrozenGrid frozen(DBGridEh2);
        for (int i = 0; i < rows.size(); ++i) {
            const int row = rows.at(i);
            // Only rows without a wubi code are looked up; a failed look-up or store stops the run
            // at that row.
            if (catalogue::rowText(*ADOQuery2, row, s("五笔码")).trimmed().isEmpty()) {
                QString wubi;
                const QString code = catalogue::rowText(*ADOQuery2, row, CodeField);
                if (stores::wubiCodeOf(*ADOQuery3, catalogue::rowText(*ADOQuery2, row, NameField),
                                       &wubi)
                        != 0
                    || stores::setOwnWubi(*ADOQuery3, code, ctx().UserInfo.orgid, wubi) != 0)
                    break;
                ADOQuery2->setValueAt(row, wubiColumn, wubi);
            }
            // Whole percents here, unlike the pinyin run.
            BitBtn9->setText(s("已完成") + percent(i + 1, int(rows.size()), 0));
            if (guard.serve())
                break;
        }
    }
    DBGridEh2->refresh();
}

// ---- the catalogue file ---------------------------------------------------------------

void TfrmJBMC::BitBtn12Click()
{
    if (ShowApiMessageBox(s("确定要将导出吗？"), Title, MB_OKCANCEL) != IDOK)
        return;
    QStringList lines;
    // A closed catalogue still writes the file, with no lines.
    if (ADOQuery1->isOpen()) {
        const ui::FrozenGrid frozen(DBGridEh1);
        // Only the rows the selection covers: every field in query order, as the grid displays it,
        // joined by tabs.
        for (const int row : DBGridEh1->batchRows()) {
            QStringList fields;
            for (int c = 0; c < ADOQuery1->fieldCount(); ++c)
                fields << ui::DataGrid::displayText(ADOQuery1->valueAt(row, c));
            lines << fields.join(QLatin1Char('\t'));
        }
    }
    const QString path = exportPath();
    QString error;
    if (!writeTextLines(path, lines, &error)) {
        ShowApiMessageBox(s("导出失败：") + error, Title, MB_ICONERROR);
        return;
    }
    ShowApiMessageBox(s("数据已经导出到") + QDir::toNativeSeparators(path), Title,
                      MB_ICONINFORMATION);
}

void TfrmJBMC::BitBtn13Click()
{
    const QString path = ChooseOpenFile(
        QString(), s("数据文件.TXT|*.txt|EXCEL|*.xls|EXCEL2013更高版本|*.xlsx|所有文件|*.*|"));
    if (path.trimmed().isEmpty())
        return;
    QStringList lines;
    QString error;
    if (!readTextLines(path, &lines, &error)) {
        ShowApiMessageBox(s("无法读取文件：") + error, Title, MB_ICONERROR);
        return;
    }
    // One step per line, blank lines included, so the bar reaches its end unless the run is
    // stopped.
    PB->setRange(0, int(lines.size()));
    PB->setValue(0);
    PB->setVisible(true);
    {
        ui::RunGuard guard(this, BitBtn13->text());
        for (const QString &line : std::as_const(lines)) {
            // A failing line is shown and the next one follows; a blank line holds nothing.
            if (!line.trimmed().isEmpty())
                stores::importCatalogueLine(*ADOQuery3, stores::diseaseImportValues(line));
            PB->setValue(PB->value() + 1);
            if (guard.serve())
                break;
        }
    }
    // Hidden again whether the run finished or was stopped.
    PB->setVisible(false);
}

void TfrmJBMC::BitBtn2Click()
{
    ExitScreen(this, ScreenExit::byClass());
}

HTSYS_REGISTER_HOST_FORM(TfrmJBMC)

} // namespace htsys
