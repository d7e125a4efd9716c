/*
 * Lays out the controls of a special treatment, drug or rehabilitation filing and fills their pick
 * lists; no signal is connected. fill gives each drop-down items that carry a code and a name. The
 * constructor places labels and controls on a grid, with up to two label-and-control pairs per
 * row. FormCreate sets the lists, their first choices and today's dates.
 */
#include "selfpay/Tbtyba.h"

#include "FormRegistry.h"
#include "GridServices.h"
#include "widgets/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace htsys {

namespace {

void fill(QComboBox *combo, std::initializer_list<std::pair<const char *, const char *>> items)
{
    // Clearing first lets FormCreate run again without doubling the items.
    combo->clear();
    for (const auto &[code, name] : items)
        addComboCodeItem(combo, QString::fromUtf8(name),
                         CreateCodeItem(QString::fromUtf8(code), QString::fromUtf8(name)));
}

} // namespace

TFrmTBTYBA::TFrmTBTYBA(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("FrmTBTYBA"));
    setWindowTitle(QStringLiteral("特病特药备案"));
    ComboBox1 = ui::makeDropDown(this, QStringLiteral("ComboBox1"));
    ComboBox2 = ui::makeComboEdit(this, QStringLiteral("ComboBox2"));
    ComboBox3 = ui::makeDropDown(this, QStringLiteral("ComboBox3"));
    ComboBox4 = ui::makeDropDown(this, QStringLiteral("ComboBox4"));
    ComboBox5 = ui::makeDropDown(this, QStringLiteral("ComboBox5"));
    ComboBox6 = ui::makeDropDown(this, QStringLiteral("ComboBox6"));
    DateTimePicker1 = ui::makeDatePicker(this, QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = ui::makeDatePicker(this, QStringLiteral("DateTimePicker2"));
    DateTimePicker3 = ui::makeDatePicker(this, QStringLiteral("DateTimePicker3"));
    CheckBox1 = ui::makeCheckBox(this, QStringLiteral("CheckBox1"), QStringLiteral("长期"));
    // Pointers to the member pointers let one loop make all eight edits; i = 0 makes Edit1 with
    // the object name "Edit1".
    QLineEdit **edits[] = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5, &Edit6, &Edit7, &Edit8};
    for (int i = 0; i < 8; ++i)
        *edits[i] = ui::makeEdit(this, QStringLiteral("Edit%1").arg(i + 1));
    SpeedButton1
        = ui::makeToolButton(this, QStringLiteral("SpeedButton1"), QStringLiteral("选择医生"));

    auto *grid = new QGridLayout(this);
    int row = 0;
    // Each pair takes two grid columns: pair 0 puts its label in grid column 0 and its control in
    // column 1, and pair 1 uses columns 2 and 3.
    const auto put = [&](int column, const char *caption, QWidget *control) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, column * 2,
                        Qt::AlignRight);
        if (control)
            grid->addWidget(control, row, column * 2 + 1);
    };
    // A heading row with a label and no control.
    put(0, "参保人员信息：", nullptr);
    ++row;
    put(0, "备案类别：", ComboBox1);
    ++row;
    put(0, "开始日期：", DateTimePicker1);
    put(1, "终止日期：", DateTimePicker2);
    // Placed in grid column 4, to the right of the end date in column 3.
    grid->addWidget(CheckBox1, row, 4);
    ++row;
    put(0, "疾病编码：", ComboBox2);
    put(1, "疾病名称：", Edit1);
    ++row;
    put(0, "备注：", Edit2);
    ++row;
    put(0, "项目编码：", Edit3);
    put(1, "项目名称：", Edit4);
    ++row;
    put(0, "注射途径：", ComboBox3);
    put(1, "用药时期：", ComboBox4);
    ++row;
    put(0, "备案数量：", Edit5);
    put(1, "项目单价：", Edit6);
    ++row;
    put(0, "康复部位：", ComboBox5);
    ++row;
    put(0, "医师信息：", Edit7);
    // On the doctor row, Edit8 and the doctor button sit in the label and control columns of the
    // second pair.
    grid->addWidget(Edit8, row, 2);
    grid->addWidget(SpeedButton1, row, 3);
    ++row;
    put(0, "审批所属期：", DateTimePicker3);
    put(1, "备案程度：", ComboBox6);
    // An empty stretching row below the last one keeps the rows at the top when the form is taller
    // than they need.
    grid->setRowStretch(row + 1, 1);
    FormCreate();
}

void TFrmTBTYBA::FormCreate()
{
    // The base setup runs before the lists are filled.
    Tf_base::FormCreate();
    fill(ComboBox1, {{"26", "特治"},
                     {"25", "特药"},
                     {"16", "康复备案"},
                     {"37", "大病特药"},
                     {"38", "大病特药(特殊备案)"}});
    // Index 3 is the fourth item, code "37", 大病特药.
    ComboBox1->setCurrentIndex(3);
    fill(ComboBox3, {{"0", "肌肉或静脉注射"}, {"1", "非肌肉或者静脉注射（主要口服）"}});
    fill(ComboBox4, {{"0", "治疗期"}, {"1", "维持期"}, {"2", "不区分"}});
    fill(ComboBox5, {{"0", "左"}, {"1", "右"}});
    // The first choice, "无", carries an empty code.
    fill(ComboBox6, {{"", "无"}, {"1", "重度"}, {"2", "中度"}, {"3", "轻度"}});
    // ComboBox2 gets no items here, and ComboBox1 keeps its index 3.
    for (QComboBox *combo : {ComboBox3, ComboBox4, ComboBox5, ComboBox6})
        combo->setCurrentIndex(0);
    // Each date starts at today.
    for (QDateEdit *date : {DateTimePicker1, DateTimePicker2, DateTimePicker3})
        date->setDate(QDate::currentDate());
}

HTSYS_REGISTER_HOST_FORM(TFrmTBTYBA)

} // namespace htsys
