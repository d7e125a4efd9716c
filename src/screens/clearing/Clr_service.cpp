/*
 * Shows the fund settlement lists of a date range in a report grid and acts on them either row by
 * row or over the grid's batch rows. The refresh opens the list through SettlementListStore into
 * ADOQuery1, applies the column spec and swaps the nationality and occupation codes for names.
 * qTemp carries every transaction and dictionary read, while JSQD2 and JSMX hold the head and
 * lines of a printed list. Uploads and state changes write back into ADOQuery1's list id and state
 * fields, so later clicks skip rows already done.
 */
#include "clearing/Clr_service.h"

#include "DialogForms.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PendingRequests.h"
#include "Query.h"
#include "RunGuard.h"
#include "stores/CodeDictionaryStore.h"
#include "stores/SettlementListStore.h"
#include "transactions/Clearing.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;
using ui::makeLabel;

namespace {

// The headers and widths that ApplyGridColumnSpec sets after each refresh; its fourth and fifth
// entries, 国籍 and 职业, are the columns nameCodes gives names.
const QString ListColumns = QStringLiteral(
    "人员编号~80%1$就诊ID~100%1$结算ID~100%1$国籍~50%1$职业~80%1$现住址~80%1$单位名称~80%1$"
    "邮编~80%1$联系人姓名~80%1$与患者关系~80%1$联系人地址~80%1$联系人电话~80%1$出院科别~80%1$"
    "票据代码~100%1$票据号码~100%1$业务流水号~100%1$结算开始日期~100%1$结算结束日期~100%1$"
    "医疗机构填报部门~100%1$医疗机构填报人~100%1$病案号~80%1$审核状态~50%1$支付方式~50%1$"
    "入院途径~50%1$入院日期~50%1$出院日期~50%1$离院方式~50%1$主诊断医生~50%1$"
    "清单流水号~100%1$就医地~50%1$参保地~50%1");

// The patient file editor of the clinical records.
const QString MemberEditor = QStringLiteral("Tfrm_Member_Edit");

} // namespace

Tfrm_clr_service::Tfrm_clr_service(QWidget *parent)
    : ReportScreen(parent)
{
    setObjectName(QStringLiteral("frm_clr_service"));
    setWindowTitle(QStringLiteral("医保基金结算清单管理"));
    buildPanel();
    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    qTemp = makeQuery(QStringLiteral("qTemp"));
    JSQD2 = makeQuery(QStringLiteral("JSQD2"));
    JSMX = makeQuery(QStringLiteral("JSMX"));
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
    Memo1 = ui::makeMemo(this, QStringLiteral("Memo1"), true);
    Memo1->setMaximumHeight(140);
    layout()->addWidget(Memo1);
    // The grid takes the spare height, and the memo stays at most 140 pixels high.
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(DBGridEh1, 1);
    setReportName(QStringLiteral("基金结算清单"));
    setDesignAccess(DesignAccess::CheckBox, BitBtn1, CheckBox1);

    connect(BitBtn29, &QPushButton::clicked, this, &Tfrm_clr_service::BitBtn29Click);
    connect(BitBtn30, &QPushButton::clicked, this, &Tfrm_clr_service::BitBtn30Click);
    connect(BitBtn31, &QPushButton::clicked, this, &Tfrm_clr_service::BitBtn31Click);
    connect(BitBtn32, &QPushButton::clicked, this, &Tfrm_clr_service::BitBtn32Click);
    connect(BitBtn33, &QPushButton::clicked, this, &Tfrm_clr_service::BitBtn33Click);
    connect(BitBtn34, &QPushButton::clicked, this, &Tfrm_clr_service::BitBtn34Click);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_clr_service::BitBtn1Click);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this,
            &Tfrm_clr_service::DBGridEh1DblClick);
    // Runs after all widgets and queries exist, since it sets up the report grid.
    FormCreate();
}

void Tfrm_clr_service::buildPanel()
{
    CheckBox1 = ui::makeCheckBox(TopPanel, QStringLiteral("CheckBox1"), QString());
    DateTimePicker3 = makeDatePicker(QStringLiteral("DateTimePicker3"));
    DateTimePicker4 = makeDatePicker(QStringLiteral("DateTimePicker4"));
    BitBtn29 = makeButton(TopPanel, QStringLiteral("BitBtn29"), QStringLiteral("刷新数据"));
    BitBtn30 = makeButton(TopPanel, QStringLiteral("BitBtn30"), QStringLiteral("上传"));
    BitBtn31 = makeButton(TopPanel, QStringLiteral("BitBtn31"), QStringLiteral("批量上传"));
    BitBtn32 = makeButton(TopPanel, QStringLiteral("BitBtn32"), QStringLiteral("审核状态变更"));
    BitBtn33 = makeButton(TopPanel, QStringLiteral("BitBtn33"), QStringLiteral("批量审核状态变更"));
    BitBtn34 = makeButton(TopPanel, QStringLiteral("BitBtn34"), QStringLiteral("清单信息查询"));
    BitBtn1 = makeButton(TopPanel, QStringLiteral("BitBtn1"), QStringLiteral("基金清单打印"));
    QLabel *hint
        = makeLabel(TopPanel, QStringLiteral("Label2"), QStringLiteral("双击修改患者信息"));
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    hint->setPalette(palette);
    for (QWidget *w :
         {static_cast<QWidget *>(CheckBox1),
          static_cast<QWidget *>(makeLabel(TopPanel, "Label1", "数据时间段：")),
          static_cast<QWidget *>(DateTimePicker3), static_cast<QWidget *>(DateTimePicker4),
          static_cast<QWidget *>(hint), static_cast<QWidget *>(BitBtn29),
          static_cast<QWidget *>(BitBtn30), static_cast<QWidget *>(BitBtn31),
          static_cast<QWidget *>(BitBtn32), static_cast<QWidget *>(BitBtn33),
          static_cast<QWidget *>(BitBtn34), static_cast<QWidget *>(BitBtn1)})
        TopLayout->addWidget(w);
    // Shows the pending requests of 4101A and 4102, the two transactions this screen sends for
    // uploads and state changes.
    TopLayout->addWidget(
        makePendingRequestsButton(TopPanel, QStringLiteral("BitBtn120"), {"4101A", "4102"}));
    TopLayout->addStretch();
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void Tfrm_clr_service::FormCreate()
{
    ReportScreen::FormCreate();
    setupReportGrid(DBGridEh1);
}

// ---- the list ---------------------------------------------------------------------

bool Tfrm_clr_service::listHasRows() const
{
    // Every action starts with this test, so a closed or empty list makes each button and the
    // double click do nothing.
    return ADOQuery1->isOpen() && !ADOQuery1->isEmpty();
}

QString Tfrm_clr_service::textAt(int row, const char *field) const
{
    // A field the query lacks gives an empty string, which the callers read as no list id or no
    // state.
    const int column = ADOQuery1->fieldIndex(QString::fromLatin1(field));
    return column < 0 ? QString() : ui::DataGrid::displayText(ADOQuery1->valueAt(row, column));
}

void Tfrm_clr_service::setTextAt(int row, const char *field, const QString &value)
{
    const int column = ADOQuery1->fieldIndex(QString::fromLatin1(field));
    if (column < 0)
        return;
    ADOQuery1->setValueAt(row, column, value);
    // Refreshes so the written value shows at once, without reopening the list.
    DBGridEh1->refresh();
}

void Tfrm_clr_service::BitBtn29Click()
{
    const QString from = DateTimePicker3->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = dayEnd(DateTimePicker4->date());
    // If the list does not open, the grid keeps its previous columns.
    if (!openReport(ADOQuery1,
                    [&](db::Query &q) { return db::SettlementListStore(q).openPeriod(from, to); }))
        return;
    ApplyGridColumnSpec(DBGridEh1, ListColumns);
    // Nationality and occupation are shown by their names.
    nameCodes(3, QStringLiteral("nat_regn_code"));
    nameCodes(4, QStringLiteral("prfs"));
    DBGridEh1->applyColumns();
}

void Tfrm_clr_service::nameCodes(int fieldIndex, const QString &kind)
{
    // fieldIndex counts the query's fields from 0, so 3 and 4 are the fourth and fifth fields; an
    // index past the end does nothing.
    if (fieldIndex >= ADOQuery1->fieldCount())
        return;
    const int column = DBGridEh1->columnOfField(ADOQuery1->fieldNames().at(fieldIndex));
    // If the grid shows no such field or the dictionary does not open, the column keeps its raw
    // codes.
    if (column < 0 || stores::openCodes(*qTemp, kind) != 0)
        return;
    QMap<QString, QString> names;
    // QMap::insert replaces an earlier entry, so a code listed twice keeps its last name.
    for (qTemp->first(); !qTemp->eof(); qTemp->next())
        names.insert(qTemp->field(QStringLiteral("dmsb")).asString(),
                     qTemp->field(QStringLiteral("dmmc")).asString());
    DBGridEh1->column(column).valueNames = names;
}

// ---- uploads ----------------------------------------------------------------------

void Tfrm_clr_service::uploadRow(int row)
{
    const QString setlId = textAt(row, "setl_id");
    // On failure the row's list id stays empty, so the next batch upload sends it again.
    if (Tx4101ASetllistinfoupldA(*qTemp, ctx().WorkNo, textAt(row, "mdtrt_id"), setlId) != 0) {
        Memo1->appendPlainText(setlId + QStringLiteral("  上传 ：") + ctx().LastErrMsg);
        return;
    }
    Memo1->appendPlainText(setlId + QStringLiteral("  上传 ：成功！"));
    // The row shows the list id the centre gave, so a batch run does not send it again.
    bool found = false;
    QString listId;
    // If the lookup fails or finds nothing, the row keeps its empty list id, and a batch run sends
    // it again.
    if (db::SettlementListStore(*qTemp).findList(setlId, found, listId) == 0 && found)
        setTextAt(row, "setl_list_id", listId);
}

void Tfrm_clr_service::BitBtn30Click()
{
    if (listHasRows())
        uploadRow(ADOQuery1->recNo());
}

void Tfrm_clr_service::BitBtn31Click()
{
    if (!listHasRows())
        return;
    ui::RunGuard guard(this, QStringLiteral("结算清单上传"));
    // Rows that already carry a list id are skipped, and a failed upload does not stop the run;
    // each outcome goes to the memo.
    for (const int row : DBGridEh1->batchRows()) {
        if (!textAt(row, "setl_list_id").trimmed().isEmpty())
            continue;
        uploadRow(row);
        guard.serve();
    }
}

// ---- review state -----------------------------------------------------------------

void Tfrm_clr_service::changeStateOfRow(int row, const QString &successText)
{
    // State "1" is the only value sent; on success the row is marked 1, so both the single and the
    // batch change refuse it afterwards.
    if (Tx4102UpdateStats(*qTemp, ctx().WorkNo, textAt(row, "psn_no"), textAt(row, "setl_id"),
                          QStringLiteral("1"))
        == 0) {
        Memo1->appendPlainText(successText);
        setTextAt(row, "stas_type", QStringLiteral("1"));
    } else {
        // A failure writes the platform's raw response rather than LastErrMsg.
        Memo1->appendPlainText(ctx().LastResponse);
    }
}

void Tfrm_clr_service::BitBtn32Click()
{
    if (!listHasRows())
        return;
    const int row = ADOQuery1->recNo();
    // Without a list id, or with the state already 1, the click does nothing and writes nothing; a
    // state that is not a number reads as 0 and is sent.
    if (textAt(row, "setl_list_id").trimmed().isEmpty()
        || textAt(row, "stas_type").trimmed().toInt() == 1)
        return;
    changeStateOfRow(row, QStringLiteral("状态变更成功！"));
}

void Tfrm_clr_service::BitBtn33Click()
{
    if (!listHasRows())
        return;
    ui::RunGuard guard(this, QStringLiteral("审核状态变更"));
    const QVector<int> rows = DBGridEh1->batchRows();
    // n is the position in the batch, so where reads 第1行 for the first batch row, whatever its
    // place in the grid.
    for (int n = 0; n < rows.size(); ++n) {
        const int row = rows[n];
        // The run stops at the first row it cannot change, and says which.
        const QString where
            = QStringLiteral("第%1行（结算ID：%2）").arg(n + 1).arg(textAt(row, "setl_id"));
        if (textAt(row, "setl_list_id").trimmed().isEmpty()) {
            Memo1->appendPlainText(
                where + QStringLiteral("没有清单流水号，请先上传；批量审核状态变更已停止"));
            return;
        }
        if (textAt(row, "stas_type").trimmed().toInt() == 1) {
            Memo1->appendPlainText(where
                                   + QStringLiteral("审核状态已变更；批量审核状态变更已停止"));
            return;
        }
        // Rows before a stopping row keep their change; a failed change only writes the response,
        // and the run goes on.
        changeStateOfRow(row, QStringLiteral("状态变更成功"));
        guard.serve();
    }
}

// ---- query, print, patient file ---------------------------------------------------

void Tfrm_clr_service::BitBtn34Click()
{
    if (!listHasRows())
        return;
    const int row = ADOQuery1->recNo();
    // The procedure shows the centre's answer.
    Tx4103QuerySetlListInfo(*qTemp, ctx().WorkNo, textAt(row, "psn_no"), textAt(row, "setl_id"));
}

void Tfrm_clr_service::BitBtn1Click()
{
    if (!listHasRows())
        return;
    db::SettlementListStore head(*JSQD2);
    // The head is found by the row's setl_id, and its mdtrt_id then selects the lines, read
    // according to ctx().DbKind.
    if (head.openPrintHead(textAt(ADOQuery1->recNo(), "setl_id")) != 0)
        return;
    const QString mdtrtId = JSQD2->field(QStringLiteral("mdtrt_id")).asString();
    // Either read failing ends the click without printing.
    if (db::SettlementListStore(*JSMX).openPrintLines(mdtrtId, ctx().DbKind) != 0)
        return;
    printReport();
}

void Tfrm_clr_service::DBGridEh1DblClick()
{
    if (!listHasRows())
        return;
    // The editor is looked up by class name; when none is registered, the user is told and nothing
    // opens.
    const FormFactory factory = findFormClass(MemberEditor);
    QWidget *editor = factory ? factory(this) : nullptr;
    if (!editor) {
        ui::ShowNotProvided(MemberEditor);
        return;
    }
    // The editor's children are found by object name, and a missing child is passed over.
    if (auto *save = editor->findChild<QWidget *>(QStringLiteral("BitBtn1")))
        save->show();
    if (auto *second = editor->findChild<QWidget *>(QStringLiteral("BitBtn4")))
        second->hide();
    // The record is loaded through the meta-object system by method name, with the row's medcasno
    // as argument.
    QMetaObject::invokeMethod(editor, "LoadMemberRecord",
                              Q_ARG(QString, textAt(ADOQuery1->recNo(), "medcasno")));
    // Shown modally and freed here; the list is not read again.
    QPointer<QWidget> held(editor);
    // Closing must not delete the editor, because the next lines delete it; QPointer turns that
    // delete into a no-op if the editor was destroyed during the modal run.
    editor->setAttribute(Qt::WA_DeleteOnClose, false);
    execRegisteredScreen(editor, MemberEditor);
    delete held.data();
}

HTSYS_REGISTER_FORM(Tfrm_clr_service)

} // namespace htsys
