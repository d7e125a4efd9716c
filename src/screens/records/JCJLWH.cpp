/*
 * Edits one examination report in a modal dialog. The constructor lays out the site list, a date
 * picker with a separate time picker, the report memo and the flag list, wires the two buttons and
 * binds qTemp to the main connection. Saving checks the input in order, builds one
 * ExaminationReport from VisitNo, DetailNo and the controls, and hands it to
 * ExaminationReportStore over qTemp; only a store result of 0 closes the dialog with 1.
 */
#include "records/JCJLWH.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "stores/ExaminationReportStore.h"
#include "widgets/Controls.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace htsys {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TfrmJCJLWH::TfrmJCJLWH(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(s("frmJCJLWH"));
    setWindowTitle(s("检查记录维护"));
    // Drops the title-bar help button, which this dialog does not use.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    qTemp = new db::Query(nullptr, this);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    ComboBox1 = ui::makeDropDown(this, s("ComboBox1"));
    DateTimePicker3 = ui::makeDatePicker(this, s("DateTimePicker3"));
    DateTimePicker4 = new QTimeEdit(this);
    DateTimePicker4->setObjectName(s("DateTimePicker4"));
    DateTimePicker4->setDisplayFormat(s("HH:mm:ss"));
    auto *moment = new QHBoxLayout;
    moment->addWidget(DateTimePicker3);
    moment->addWidget(DateTimePicker4);
    moment->addStretch();
    Memo1 = ui::makeMemo(this, s("Memo1"), false);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ComboBox2 = ui::makeDropDown(this, s("ComboBox2"));
    form->addRow(s("检查部位："), ComboBox1);
    form->addRow(s("报告日期："), moment);
    form->addRow(s("报告结果："), Memo1);
    form->addRow(s("异常提示："), ComboBox2);
    layout->addLayout(form, 1);
    BitBtn4 = ui::makeButton(this, s("BitBtn4"), s("保存"));
    BitBtn1 = ui::makeButton(this, s("BitBtn1"), s("取消"));
    ui::addButtonRow(layout, {}, {BitBtn4, BitBtn1});
    // Neither button becomes the default when it gets focus, so pressing Enter in a list or picker
    // does not save or cancel the report.
    for (QPushButton *b : {BitBtn1, BitBtn4})
        b->setAutoDefault(false);
    resize(480, 360);
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmJCJLWH::BitBtn4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmJCJLWH::BitBtn1Click);
    // Binds qTemp to the main connection, which a save needs before it can run.
    FormCreate();
}

void TfrmJCJLWH::FormCreate()
{
    qTemp->setConnection(ctx().MainConnection);
}

void TfrmJCJLWH::BitBtn4Click()
{
    // With no site chosen it returns without a message, unlike the two checks below.
    if (ComboBox1->currentIndex() < 0)
        return;
    if (Memo1->toPlainText().trimmed().isEmpty()) {
        ShowMessageBox(s("请输入报告结果！"), s("提示"), s("wring"), 1);
        Memo1->setFocus();
        return;
    }
    if (ComboBox2->currentIndex() < 0) {
        ShowMessageBox(s("请选择异常提示！"), s("提示"), s("wring"), 1);
        ComboBox2->setFocus();
        return;
    }
    // The date and the time come from two pickers and are joined into one moment; the site and the
    // flag are stored as the code of the chosen item, not its text.
    db::ExaminationReport report{VisitNo,
                                 DetailNo,
                                 QDateTime(DateTimePicker3->date(), DateTimePicker4->time()),
                                 ui::currentCode(ComboBox1),
                                 Memo1->toPlainText(),
                                 ui::currentCode(ComboBox2)};
    // A failed write was shown; the report stays here to save again.
    if (db::ExaminationReportStore(*qTemp).save(report) == 0)
        done(1);
}

void TfrmJCJLWH::BitBtn1Click()
{
    // Cancel closes with the rejected result, 0, so the caller saves nothing.
    reject();
}

HTSYS_REGISTER_FORM(TfrmJCJLWH)

} // namespace htsys
