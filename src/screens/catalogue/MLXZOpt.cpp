/*
 * Builds the download options dialog. It holds a block of filters, a blue note, the required area
 * code and update time, paging fields, and a tab control with no visible tabs; each page of the
 * tab control holds the code drop-downs of one download. FormCreate fills every drop-down with an
 * "all" entry with an empty code, followed by the codes the dictionary store returns for that
 * drop-down's type. CheckBox3 switches between showing the note and showing the filters. OK ends
 * with result 1 and Cancel rejects; either way the values stay in the public controls for the
 * caller to read.
 */
#include "catalogue/MLXZOpt.h"

#include "ModuleContext.h"
#include "stores/DictionaryStore.h"
#include "widgets/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;
using ui::makeDropDown;
using ui::makeEdit;
using ui::makeLabel;

TfrmMLXZOpt::TfrmMLXZOpt(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMLXZOpt"));
    setWindowTitle(QStringLiteral("目录下载条件"));
    auto *layout = new QVBoxLayout(this);

    // The filters the note hides: only the update time and the area are needed.
    auto *filters = new QWidget(this);
    // The filters widget gets an object name because CheckBox3Click finds it by that name.
    filters->setObjectName(QStringLiteral("filters"));
    auto *filterForm = new QFormLayout(filters);
    Label1 = makeLabel(filters, "Label1", "查询时间点：");
    DateTimePicker1 = ui::makeDatePicker(filters, "DateTimePicker1");
    CheckBox1 = ui::makeCheckBox(filters, "CheckBox1", QString());
    auto *queryDate = new QHBoxLayout;
    queryDate->addWidget(DateTimePicker1);
    queryDate->addWidget(CheckBox1);
    queryDate->addStretch();
    filterForm->addRow(Label1, queryDate);
    Label2 = makeLabel(filters, "Label2", "医保编码：");
    Edit1 = makeEdit(filters, "Edit1");
    filterForm->addRow(Label2, Edit1);
    Label4 = makeLabel(filters, "Label4", "医保药品名称：");
    Edit3 = makeEdit(filters, "Edit3");
    filterForm->addRow(Label4, Edit3);
    Label5 = makeLabel(filters, "Label5", "拼音首字码：");
    Edit4 = makeEdit(filters, "Edit4");
    filterForm->addRow(Label5, Edit4);
    Label10 = makeLabel(filters, "Label10", "有效标志：");
    ComboBox5 = makeDropDown(filters, "ComboBox5");
    filterForm->addRow(Label10, ComboBox5);
    layout->addWidget(filters);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panel = new QVBoxLayout(Panel1);
    Label19 = makeLabel(Panel1, "Label19",
                        "为防止大家在操作时误会，系统隐藏了其它条件，下载使用的条件就是【更新时间】"
                        "以及【行政区划码】行政区划码默认不需要修改。表示此次下载是从更新时间之后"
                        "所有更新或新增的医保目录信息。");
    Label19->setWordWrap(true);
    Label19->setStyleSheet(QStringLiteral("color: blue;"));
    panel->addWidget(Label19);
    layout->addWidget(Panel1);

    auto *form = new QFormLayout;
    Edit2 = makeEdit(this, "Edit2");
    form->addRow(QStringLiteral("行政区划码*："), Edit2);
    DateTimePicker2 = ui::makeDatePicker(this, "DateTimePicker2");
    form->addRow(QStringLiteral("更新时间*："), DateTimePicker2);
    // The first page defaults to "1" and the page size to "0"; the caller reads both as text.
    Edit5 = makeEdit(this, "Edit5", QStringLiteral("1"));
    form->addRow(QStringLiteral("下载开始页码："), Edit5);
    Edit6 = makeEdit(this, "Edit6", QStringLiteral("0"));
    form->addRow(QStringLiteral("每页数据条数："), Edit6);
    CheckBox2 = ui::makeCheckBox(this, "CheckBox2", QStringLiteral("测试环境自动中断"));
    form->addRow(QString(), CheckBox2);
    layout->addLayout(form);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // With the tab bar hidden, only showPage changes the page, so the operator sees just the page
    // of the current download.
    PageControl1->tabBar()->hide();
    PageControl1->setDocumentMode(true);
    // Each page is a sheet captioned with its download number, which showPage matches. The
    // drop-downs are created through pointers to the members so that the members are set.
    const auto page = [this](const QString &name, const QList<QPair<QString, QComboBox **>> &rows) {
        QWidget *sheet = ui::addSheet(PageControl1, QStringLiteral("TabSheet") + name, name);
        auto *f = new QFormLayout(sheet);
        for (const auto &[caption, combo] : rows) {
            *combo = makeDropDown(sheet, QString());
            f->addRow(caption, *combo);
        }
    };
    page(QStringLiteral("1317"), {{QStringLiteral("收费类别："), &ComboBox1},
                                  {QStringLiteral("项目等级："), &ComboBox2},
                                  {QStringLiteral("限制使用标志："), &ComboBox3},
                                  {QStringLiteral("目录类别："), &ComboBox4}});
    page(QStringLiteral("1318"), {{QStringLiteral("医保目录限价类型:"), &ComboBox8},
                                  {QStringLiteral("医保目录超限处理方式:"), &ComboBox9}});
    page(QStringLiteral("1319"), {{QStringLiteral("目录比例人员类别："), &ComboBox6},
                                  {QStringLiteral("目录自付比例类别："), &ComboBox7}});
    // Object names are given only after all three pages have run, because the members are null
    // until then.
    const QList<QPair<QComboBox *, const char *>> names
        = {{ComboBox1, "ComboBox1"}, {ComboBox2, "ComboBox2"}, {ComboBox3, "ComboBox3"},
           {ComboBox4, "ComboBox4"}, {ComboBox6, "ComboBox6"}, {ComboBox7, "ComboBox7"},
           {ComboBox8, "ComboBox8"}, {ComboBox9, "ComboBox9"}};
    for (const auto &[combo, name] : names)
        combo->setObjectName(QString::fromLatin1(name));
    layout->addWidget(PageControl1);

    CheckBox3 = ui::makeCheckBox(this, "CheckBox3", QString());
    // The note starts out shown. The constructor applies this state by calling CheckBox3Click
    // itself, since toggled fires only on a change.
    CheckBox3->setChecked(true);
    Label12
        = makeLabel(this, "Label12",
                    "选项说明：目前下载数据只需要行政区划码和更新时间，实际下载 的数据是所有更新"
                    "时间之后 的数据都下载");
    Label12->setWordWrap(true);
    auto *note = new QHBoxLayout;
    note->addWidget(CheckBox3);
    note->addWidget(Label12, 1);
    layout->addLayout(note);

    BitBtn1 = makeButton(this, "BitBtn1", "确定[&O]");
    BitBtn2 = makeButton(this, "BitBtn2", "取消[&C]");
    BitBtn1->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    ADOQuery1 = new db::Query(nullptr, this);
    connect(CheckBox3, &QCheckBox::toggled, this, &TfrmMLXZOpt::CheckBox3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmMLXZOpt::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmMLXZOpt::BitBtn2Click);
    FormCreate();
    CheckBox3Click();
}

void TfrmMLXZOpt::FormCreate()
{
    DateTimePicker1->setDate(QDate::currentDate());
    ADOQuery1->setConnection(ctx().MainConnection);
    // Pairs each dictionary type (dmlb) with its drop-down. ComboBox5 sits among the filters
    // rather than on a page, but it is filled the same way.
    const QList<QPair<QString, QComboBox *>> lists
        = {{"med_chrgitm_type", ComboBox1},  {"chrgitm_lv", ComboBox2},
           {"lmt_used_flag", ComboBox3},     {"list_type", ComboBox4},
           {"vali_flag", ComboBox5},         {"selfpay_prop_psn_type", ComboBox6},
           {"selfpay_prop_type", ComboBox7}, {"hilist_lmtpric_type", ComboBox8},
           {"overlmt_dspo_way", ComboBox9}};
    for (const auto &[type, combo] : lists) {
        // Clearing first lets FormCreate run again without duplicating entries. The "all" entry is
        // kept even when the store fails.
        combo->clear();
        ui::addCodeItem(combo, QString(), QStringLiteral("全部"));
    }
    // A zero return means the codes opened. Otherwise each drop-down holds only its "all" entry.
    if (db::DictionaryStore(*ADOQuery1).openDownloadOptionCodes() == 0) {
        for (ADOQuery1->first(); !ADOQuery1->eof(); ADOQuery1->next()) {
            const QString type = ADOQuery1->field(QStringLiteral("dmlb")).asString();
            // A row whose type matches none of the nine is skipped. Its dmsb is the item code and
            // its dmmc the caption.
            for (const auto &[listType, combo] : lists)
                if (listType == type)
                    ui::addCodeItem(combo, ADOQuery1->field(QStringLiteral("dmsb")).asString(),
                                    ADOQuery1->field(QStringLiteral("dmmc")).asString());
        }
        ADOQuery1->close();
    }
    // Every drop-down goes back to the "all" entry.
    for (const auto &[type, combo] : lists)
        combo->setCurrentIndex(0);
    // Only the text filters are cleared; the area code, the update time and the paging fields keep
    // their values.
    for (QLineEdit *e : {Edit1, Edit3, Edit4})
        e->clear();
}

void TfrmMLXZOpt::showPage(const QString &name)
{
    // No break: the last page whose caption matches is selected, and an unknown name leaves the
    // page unchanged.
    for (int i = 0; i < PageControl1->count(); ++i)
        if (PageControl1->tabText(i) == name)
            PageControl1->setCurrentIndex(i);
}

void TfrmMLXZOpt::CheckBox3Click()
{
    const bool note = CheckBox3->isChecked();
    Panel1->setVisible(note);
    if (QWidget *filters = findChild<QWidget *>(QStringLiteral("filters")))
        filters->setVisible(!note);
    // The filter labels are hidden along with the filters and shown with them.
    for (QLabel *l : {Label1, Label2, Label4, Label5, Label10})
        l->setVisible(!note);
}

void TfrmMLXZOpt::BitBtn1Click()
{
    // Ends with result 1 rather than accept(), and the caller tests for 1.
    done(1);
}

void TfrmMLXZOpt::BitBtn2Click()
{
    reject();
}

} // namespace htsys
