/*
 * Shows the organisation's interface settings rows, read from the main connection through
 * InterfaceSettingsStore, in a grid above a three-column form of labelled editors. Each time the
 * query's current row changes, ADOQuery1AfterScroll copies that row's fields into the editors and
 * drop-downs, and FormShow opens the rows and fills the form once. FormCreate has to run before
 * that, since it loads the code items the two drop-downs are matched against. The two buttons open
 * Tfrm_ybjxcgl modally or leave the screen.
 */
#include "organisation/XX.h"

#include "AuxLibraries.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "Query.h"
#include "ReportScreen.h"
#include "stores/InterfaceSettingsStore.h"
#include "uploads/Ybjxcgl.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace htsys {

using ui::gridColumn;

// Turns a stored HHmmss number into a time: blanks are trimmed and zeros prepended up to six
// characters before the colons go in. "93000" becomes "093000", then "0930:00", then "09:30:00".
// Text that still does not read as HH:mm:ss gives an invalid QTime.
QTime switchTimeOf(const QString &stored)
{
    QString text = stored.trimmed();
    while (text.size() < 6)
        text.prepend(QLatin1Char('0'));
    // The colon at position 4 goes in first, because inserting at 2 first would shift the later
    // position.
    text.insert(4, QLatin1Char(':'));
    text.insert(2, QLatin1Char(':'));
    return QTime::fromString(text, QStringLiteral("HH:mm:ss"));
}

TfrmXX::TfrmXX(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("frmXX"));
    setWindowTitle(QStringLiteral("公司信息维护"));
    ADOQuery1 = new db::Query(ctx().MainConnection, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setColumns({gridColumn("UID", "序号", 48), gridColumn("scode", "医保机构代码", 106),
                           gridColumn("uname", "机构名称", 247),
                           gridColumn("CW_SWITCH_TIME", "财务时间", 106),
                           gridColumn("YBJB", "医保类别", 138), gridColumn("jgdm2", "原编码", 81)});
    DBGridEh1->setQuery(ADOQuery1);

    ComboBox7 = ui::makeDropDown(this, QStringLiteral("ComboBox7"));
    ComboBox9 = ui::makeDropDown(this, QStringLiteral("ComboBox9"));
    const auto edit = [this](const char *name) {
        return ui::makeEdit(this, QString::fromUtf8(name));
    };
    Edit1 = edit("Edit1");
    Edit2 = edit("Edit2");
    Edit3 = edit("Edit3");
    Edit5 = edit("Edit5");
    Edit6 = edit("Edit6");
    Edit7 = edit("Edit7");
    Edit11 = edit("Edit11");
    Edit12 = edit("Edit12");
    Edit13 = edit("Edit13");
    Edit27 = edit("Edit27");
    Edit33 = edit("Edit33");
    Edit34 = edit("Edit34");
    Edit35 = edit("Edit35");
    Edit36 = edit("Edit36");
    Edit37 = edit("Edit37");
    // Data version and app version are shown only and cannot be edited.
    Edit5->setReadOnly(true);
    Edit6->setReadOnly(true);
    DateTimePicker1 = new QTimeEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    BitBtn7 = ui::makeButton(this, QStringLiteral("BitBtn7"), QStringLiteral("启用进销存模块"));
    BitBtn2 = ui::makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("退出"));

    auto *fields = new QGridLayout;
    // Captions and controls are listed in reading order, and that order fixes each one's grid
    // position.
    const std::pair<const char *, QWidget *> cells[] = {
        {"医保类型：", ComboBox7},       {"税号：", Edit11},          {"公司名称：", Edit1},
        {"开户银行：", Edit33},          {"数据版本：", Edit5},       {"APP版本号：", Edit6},
        {"财务时间：", DateTimePicker1}, {"味数提醒：", Edit13},      {"银行账号：", Edit34},
        {"联系电话：", Edit35},          {"新国标医保编码：", Edit7}, {"KEY:", Edit36},
        {"原机构编码：", Edit27},        {"SECRET:", Edit37},         {"市统筹编码：", Edit12},
        {"省统筹区划号：", Edit3},       {"医保类别：", Edit2},       {"超支付价方案：", ComboBox9},
    };
    int i = 0;
    for (const auto &[caption, control] : cells) {
        // Each row holds three caption-control pairs: cell i goes to row i/3, with its caption in
        // column (i%3)*2 and its control beside it. For example, i = 7 (味数提醒) lands in row 2, with
        // the caption in column 2 and the editor in column 3; eighteen cells make six rows.
        fields->addWidget(new QLabel(QString::fromUtf8(caption), this), i / 3, (i % 3) * 2,
                          Qt::AlignRight);
        fields->addWidget(control, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn7);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // Every change of the query's current row refills the form.
    connect(ADOQuery1, &db::Query::currentChanged, this, &TfrmXX::ADOQuery1AfterScroll);
    connect(Edit1, &QLineEdit::returnPressed, this, &TfrmXX::Edit1KeyDown);
    connect(BitBtn7, &QPushButton::clicked, this, &TfrmXX::BitBtn7Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmXX::BitBtn2Click);
    FormCreate();
}

TfrmXX::~TfrmXX()
{
    FormDestroy();
}

void TfrmXX::FormCreate()
{
    Tf_base::FormCreate();
    ADOQuery1->setConnection(ctx().MainConnection);
    SetupGrid(DBGridEh1, false, true, true);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ComboBox7->clear();
    // ComboBox7 offers a single item, code 1.
    addComboCodeItem(ComboBox7, QStringLiteral("全省统一接口"),
                     CreateCodeItem(QStringLiteral("1"), QStringLiteral("全省统一接口")));
    ComboBox9->clear();
    // Codes 0 to 3 of the over-price scheme, each stored with its caption as a code item that
    // IndexOfComboCode matches on.
    for (const auto &[code, name] :
         {std::pair{"0", "不处理"}, std::pair{"1", "超过部分用历年(转成80**1)"},
          std::pair{"2", "超过部分收现金"}, std::pair{"3", "超过部分用历年(使用医保原编码)"}})
        addComboCodeItem(ComboBox9, QString::fromUtf8(name),
                         CreateCodeItem(QString::fromUtf8(code), QString::fromUtf8(name)));
    ComboBox7->setCurrentIndex(0);
    ComboBox9->setCurrentIndex(0);
}

void TfrmXX::FormShow()
{
    Tf_base::FormShow();
    // Opens every row of the store into ADOQuery1, then fills the form for the row it stands on.
    db::InterfaceSettingsStore(*ADOQuery1).openAll();
    DBGridEh1->refresh();
    ADOQuery1AfterScroll();
}

void TfrmXX::ADOQuery1AfterScroll()
{
    if (!ADOQuery1->isOpen() || ADOQuery1->isEmpty())
        return;
    // A negative recNo is read as the first row.
    const int row = qMax(ADOQuery1->recNo(), 0);
    // Fields the query lacks come back empty instead of failing.
    const auto text = [this, row](const char *name) {
        const int column = ADOQuery1->fieldIndex(QString::fromUtf8(name));
        return column < 0 ? QString() : ADOQuery1->valueAt(row, column).toString();
    };
    // The interface-type drop-down is matched on uid, and the over-price scheme further down on
    // printed.
    ComboBox7->setCurrentIndex(IndexOfComboCode(ComboBox7, text("uid")));
    Edit11->setText(text("SerialNo"));
    Edit1->setText(text("uname"));
    Edit33->setText(text("khyh"));
    Edit5->setText(text("DBVERSION"));
    Edit6->setText(text("EDITION"));
    // CW_SWITCH_TIME is stored as digits, and switchTimeOf turns it into the picker's time.
    DateTimePicker1->setTime(switchTimeOf(text("CW_SWITCH_TIME")));
    Edit13->setText(text("barcode_len"));
    Edit34->setText(text("yhzh"));
    Edit35->setText(text("phone"));
    Edit7->setText(text("scode"));
    Edit36->setText(text("SKEY"));
    Edit27->setText(text("jgdm2"));
    Edit37->setText(text("SECRET"));
    Edit12->setText(text("TCBM"));
    Edit3->setText(text("infver"));
    Edit2->setText(text("ybjb"));
    ComboBox9->setCurrentIndex(IndexOfComboCode(ComboBox9, text("printed")));
}

void TfrmXX::Edit1KeyDown()
{
    Edit35->setText(HanziToPinyin(Edit1->text()));
}

void TfrmXX::BitBtn7Click()
{
    Tfrm_ybjxcgl dialog(this);
    // Runs Tfrm_ybjxcgl modally; this screen resumes when it closes.
    dialog.showModal();
}

void TfrmXX::BitBtn2Click()
{
    ExitScreen(this, ScreenExit::parentWindowClosingAlways());
}

HTSYS_REGISTER_HOST_FORM(TfrmXX)

} // namespace htsys
