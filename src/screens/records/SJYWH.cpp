/*
 * Adds one data element from a modal dialog. FormCreate fills the kind drop-down from the offered
 * element kinds. The OK button normalises the typed name and refuses it when normalisation gives a
 * reason or the element already exists. It then asks for confirmation and stores the name, kind
 * code and unit text through DataElementStore, ending with result 1 only when the insert gave 0.
 */
#include "records/SJYWH.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "records/ElementRules.h"
#include "stores/DataElementStore.h"
#include "widgets/Controls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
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

TfrmSJYWH::TfrmSJYWH(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(s("frmSJYWH"));
    setWindowTitle(s("数据元维护"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    Memo1 = ui::makeMemo(this, s("Memo1"), false);
    // Three text lines plus 12 pixels: with a line spacing of 17, the memo is 63 pixels high.
    Memo1->setFixedHeight(3 * Memo1->fontMetrics().lineSpacing() + 12);
    ComboBox1 = ui::makeDropDown(this, s("ComboBox1"));
    Edit1 = ui::makeEdit(this, s("Edit1"));
    form->addRow(ui::makeLabel(this, s("Label1"), s("数据元名称：")), Memo1);
    form->addRow(ui::makeLabel(this, s("Label2"), s("数值类型：")), ComboBox1);
    form->addRow(ui::makeLabel(this, s("Label3"), s("单位列表：")), Edit1);
    layout->addLayout(form);
    auto *hint = ui::makeLabel(this, s("Label4"),
                               s("说明：单位可为空，如果有多个单位，请使用半角逗号分开"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    BitBtn1 = ui::makeButton(this, s("BitBtn1"), s("确定"));
    BitBtn2 = ui::makeButton(this, s("BitBtn2"), s("取消"));
    ui::addButtonRow(layout, {}, {BitBtn1, BitBtn2});
    qTemp = new db::Query(nullptr, this);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSJYWH::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmSJYWH::BitBtn2Click);
    FormCreate();
}

void TfrmSJYWH::FormCreate()
{
    qTemp->setConnection(ctx().MainConnection);
    ComboBox1->clear();
    for (const auto &[code, name] : records::offeredElementKinds())
        addComboCodeItem(ComboBox1, name, CreateCodeItem(code, QString()));
    ComboBox1->setCurrentIndex(0);
}

void TfrmSJYWH::BitBtn1Click()
{
    // The name as typed: blanks and line breaks are part of it.
    QString refusal;
    const QString name = records::normaliseElementName(Memo1->toPlainText(), &refusal);
    const auto say = [](const QString &text) {
        ShowMessageBox(text, s("提示"), s("wring"), 1);
    };
    if (!refusal.isEmpty()) {
        say(refusal);
        return;
    }
    db::DataElementStore store(*qTemp);
    // The count of elements with this name. A negative count, on failure, ends the click here with
    // no further message; a positive count means the name is taken.
    const int exists = store.elementExists(name);
    if (exists < 0)
        return;
    if (exists > 0) {
        say(s("数据元已经存在！"));
        return;
    }
    // Only the answer 1 goes on to the insert, and the unit list is stored as typed, commas
    // included.
    if (ShowMessageBox(s("确定要添加吗？"), s("提示"), s("question"), 2) != 1)
        return;
    // A failed insert (shown) keeps the dialog open: nothing was added.
    if (store.addElement(name, ui::currentCode(ComboBox1), Edit1->text()) == 0)
        done(1);
}

void TfrmSJYWH::BitBtn2Click()
{
    // Result 0, so the element browser does not reload its elements.
    reject();
}

HTSYS_REGISTER_FORM(TfrmSJYWH)

} // namespace htsys
