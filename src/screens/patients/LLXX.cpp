/*
 * Queries settled physiotherapy lines and keeps a daily attendance register for them. ADOQuery1
 * holds the lines of the chosen period and name, shown in DBGridEh1. ADOQuery2 holds register
 * rows, reopened for the clicked line's case number from that line's day. Sign-in reads its data
 * from the current line, while sign-out works on the current register row. Both first check
 * today's attendance through qtemp, which also runs the writes, and then reopen the register for
 * exactly that case number.
 */
#include "patients/LLXX.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "Query.h"
#include "ReportScreen.h"
#include "stores/PhysiotherapyStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace htsys {

using stores::CaseMatch;

namespace {

QVector<ui::GridColumn> lineColumns()
{
    using ui::gridColumn;
    return {gridColumn("chufangrq", "处方日期", 74),
            gridColumn("uname", "姓名", 68),
            gridColumn("sr", "年龄", 34),
            gridColumn("sex", "性别", 38),
            gridColumn("mobile", "电话", 49),
            gridColumn("yaoming", "项目名称", 75),
            gridColumn("ybcode", "医保编码", 69),
            gridColumn("danjia", "单价", 41),
            gridColumn("shuliang", "数量", 55),
            gridColumn("mcyl", "每次用量", 55),
            gridColumn("note", "诊断", 78),
            gridColumn("aka091", "医保项目名称", 79),
            gridColumn("aae013", "治疗说明", 82)};
}

QVector<ui::GridColumn> registerColumns()
{
    using ui::gridColumn;
    return {gridColumn("binglihao", "病历号", 82), gridColumn("uname", "姓名", 77),
            gridColumn("sfzh", "身份证号", 176),   gridColumn("rq", "日期", 92),
            gridColumn("qdsj", "签到时间", 102),   gridColumn("qtsj", "签退时间", 81)};
}

QString timeText(const db::Field &field)
{
    return field.asDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

const QString Tip = QStringLiteral("提示");

} // namespace

Tfrm_LLXX::Tfrm_LLXX(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("frm_LLXX"));
    setWindowTitle(QStringLiteral("理疗信息统计"));
    // Creates the three queries by writing through pointers to the member fields; each is parented
    // to the page.
    for (auto [query, name] :
         {std::pair{&ADOQuery1, "ADOQuery1"}, {&ADOQuery2, "ADOQuery2"}, {&qtemp, "qtemp"}}) {
        *query = new db::Query(nullptr, this);
        (*query)->setObjectName(QString::fromLatin1(name));
    }
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    DateTimePicker1 = ui::makeDatePicker(this, QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = ui::makeDatePicker(this, QStringLiteral("DateTimePicker2"));
    Edit1 = ui::makeEdit(this, QStringLiteral("Edit1"));
    Edit1->setMaximumWidth(120);
    BitBtn1 = ui::makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("查询"));
    BitBtn5 = ui::makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("显示全部签到"));
    BitBtn3 = ui::makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("签到"));
    BitBtn4 = ui::makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("签退"));
    BitBtn2 = ui::makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("退出"));
    top->addWidget(ui::makeLabel(this, QStringLiteral("Label1"), QStringLiteral("时间：")));
    top->addWidget(DateTimePicker1);
    top->addWidget(DateTimePicker2);
    top->addWidget(ui::makeLabel(this, QStringLiteral("Label2"), QStringLiteral("姓名：")));
    top->addWidget(Edit1);
    for (QPushButton *b : {BitBtn1, BitBtn5, BitBtn3, BitBtn4})
        top->addWidget(b);
    top->addStretch();
    top->addWidget(BitBtn2);
    layout->addLayout(top);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    DBGridEh1 = new ui::DataGrid(Splitter1);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh2 = new ui::DataGrid(Splitter1);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    // The line grid takes three parts of the width and the register two.
    Splitter1->setStretchFactor(0, 3);
    Splitter1->setStretchFactor(1, 2);
    layout->addWidget(Splitter1, 1);

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_LLXX::BitBtn1Click);
    connect(BitBtn5, &QPushButton::clicked, this, &Tfrm_LLXX::BitBtn5Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_LLXX::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_LLXX::BitBtn4Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_LLXX::BitBtn2Click);
    connect(DBGridEh1, &QAbstractItemView::clicked, this, &Tfrm_LLXX::DBGridEh1CellClick);
    resize(1100, 600);
    FormCreate();
}

Tfrm_LLXX::~Tfrm_LLXX()
{
    // Pairs with the FormCreate call made at the end of the constructor.
    FormDestroy();
}

void Tfrm_LLXX::FormCreate()
{
    Tf_base::FormCreate();
    for (db::Query *q : {ADOQuery1, ADOQuery2, qtemp})
        q->setConnection(ctx().MainConnection);
    // Both grids get identical set-up apart from their columns and query.
    for (auto [grid, query, columns] : {std::tuple{DBGridEh1, ADOQuery1, lineColumns()},
                                        std::tuple{DBGridEh2, ADOQuery2, registerColumns()}}) {
        grid->setColumns(columns);
        grid->setQuery(query);
        SetupGrid(grid, false, true, true);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    // Both ends start at today, so the first query covers today only.
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
}

bool Tfrm_LLXX::onLine() const
{
    // The guard each handler applies before reading fields of the current line.
    return ADOQuery1->isOpen() && !ADOQuery1->isEmpty() && !ADOQuery1->eof();
}

bool Tfrm_LLXX::onRegisterRow() const
{
    return ADOQuery2->isOpen() && !ADOQuery2->isEmpty() && !ADOQuery2->eof();
}

QDate Tfrm_LLXX::lineDay() const
{
    // For example, with no line selected this gives a null date, which BitBtn4Click then replaces.
    return onLine() ? ADOQuery1->field(QStringLiteral("chufangrq")).asDateTime().date() : QDate();
}

void Tfrm_LLXX::BitBtn1Click()
{
    // The name filter is passed exactly as typed, including empty.
    stores::openPhysiotherapyLines(*ADOQuery1, DateTimePicker1->date(), DateTimePicker2->date(),
                                   Edit1->text());
}

void Tfrm_LLXX::DBGridEh1CellClick()
{
    // Prefix matching is used here, in contrast to the exact match used after a sign-in or
    // sign-out.
    if (onLine())
        stores::openRegister(*ADOQuery2, ADOQuery1->field(QStringLiteral("binglihao")).asString(),
                             CaseMatch::Prefix, lineDay());
}

void Tfrm_LLXX::BitBtn5Click()
{
    // Passes an empty case number with prefix matching, starting from the first date picker's day.
    stores::openRegister(*ADOQuery2, QString(), CaseMatch::Prefix, DateTimePicker1->date());
}

void Tfrm_LLXX::BitBtn3Click()
{
    if (!onLine())
        return;
    const QString name = ADOQuery1->field(QStringLiteral("uname")).asString();
    const QString caseNo = ADOQuery1->field(QStringLiteral("binglihao")).asString();
    const QString idNumber = ADOQuery1->field(QStringLiteral("certif_no")).asString();
    // A nonzero result abandons the sign-in. A row in qtemp means the patient has already signed
    // in today.
    if (stores::openTodaysAttendance(*qtemp, caseNo) != 0)
        return;
    if (!qtemp->isEmpty()) {
        ShowMessageBox(QStringLiteral("已经签过到了，签到时间：")
                           + timeText(qtemp->field(QStringLiteral("qdsj"))),
                       Tip, QStringLiteral("wring"), 1);
        return;
    }
    // Only answer 1 of the question box continues.
    if (ShowMessageBox(QStringLiteral("确定要给：【") + name + QStringLiteral("】签到吗？"), Tip,
                       QStringLiteral("question"), 2)
        != 1)
        return;
    // A failed sign-in leaves the register as it was.
    if (stores::signIn(*qtemp, caseNo, idNumber, name) != 0)
        return;
    // The register of that patient, and of no other whose number begins the same.
    stores::openRegister(*ADOQuery2, caseNo, CaseMatch::Exact, lineDay());
}

void Tfrm_LLXX::BitBtn4Click()
{
    if (!onRegisterRow())
        return;
    const QString caseNo = ADOQuery2->field(QStringLiteral("binglihao")).asString();
    // Parsed as yyyy-MM-dd; any other form gives an invalid date, which the fallback below
    // handles.
    const QDate rowDay = QDate::fromString(ADOQuery2->field(QStringLiteral("rq")).asString(),
                                           QStringLiteral("yyyy-MM-dd"));
    if (stores::openTodaysAttendance(*qtemp, caseNo) != 0)
        return;
    // No row today means no sign-in yet, and a non-null qtsj means the patient has already signed
    // out.
    if (qtemp->isEmpty()) {
        ShowMessageBox(QStringLiteral("未签到，不能签到退"), Tip, QStringLiteral("wring"), 1);
        return;
    }
    if (!qtemp->field(QStringLiteral("qtsj")).isNull()) {
        ShowMessageBox(QStringLiteral("已经做过签退，签退时间：")
                           + timeText(qtemp->field(QStringLiteral("qtsj"))),
                       Tip, QStringLiteral("wring"), 1);
        return;
    }
    const int minutes = qtemp->field(QStringLiteral("ds")).asInteger();
    // The field ds holds elapsed minutes. For example, 15 asks for confirmation showing 15, and
    // any answer but 1 stops; 20 or more signs out without asking.
    if (minutes < 20
        && ShowMessageBox(
               QStringLiteral("签到时间不足20分钟，实际时间：%1分,是否强制签退？").arg(minutes),
               Tip, QStringLiteral("question"), 2)
               != 1)
        return;
    if (stores::signOut(*qtemp, caseNo) != 0)
        return;
    // The register reopens from the line's day, else the register row's day, else today. For
    // example, with no line and an unparsable rq, it reopens from today.
    const QDate from = lineDay().isValid() ? lineDay() : rowDay;
    stores::openRegister(*ADOQuery2, caseNo, CaseMatch::Exact,
                         from.isValid() ? from : QDate::currentDate());
}

void Tfrm_LLXX::BitBtn2Click()
{
    // Leaves through the shared exit, passing the parent-window exit mode.
    ExitScreen(this, ScreenExit::parentWindow());
}

HTSYS_REGISTER_HOST_FORM(Tfrm_LLXX)

} // namespace htsys
