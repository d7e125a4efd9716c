/*
 * Asks for the name and owner of a template or package and checks them, storing nothing itself.
 * FormCreate loads the licensed persons into the owner drop-down and puts the public entry first.
 * Enter in the name box moves to the drop-down, and Enter there acts as save. Save ends with
 * result 1 only when the name is not blank and an owner is chosen; the caller then reads the
 * controls.
 */
#include "records/TCSetup.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "stores/RecordLookupStore.h"
#include "widgets/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TFrmTCSetup::TFrmTCSetup(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(s("FrmTCSetup"));
    setWindowTitle(s("套餐设置"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ADOQuery1 = new db::Query(nullptr, this);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    Label2 = ui::makeLabel(this, s("Label2"), s("套餐名称："));
    Label3 = ui::makeLabel(this, s("Label3"), s("套餐归属："));
    Edit2 = ui::makeEdit(this, s("Edit2"));
    ComboBox1 = ui::makeDropDown(this, s("ComboBox1"));
    CheckBox1 = ui::makeCheckBox(this, s("CheckBox1"), s("保密"));
    form->addWidget(Label2, 0, 0);
    form->addWidget(Edit2, 0, 1);
    form->addWidget(Label3, 1, 0);
    form->addWidget(ComboBox1, 1, 1);
    form->addWidget(CheckBox1, 2, 1);
    layout->addLayout(form);
    BitBtn1 = ui::makeButton(this, s("BitBtn1"), s("保存[&S]"));
    BitBtn2 = ui::makeButton(this, s("BitBtn2"), s("取消[&C]"));
    ui::addButtonRow(layout, {}, {BitBtn1, BitBtn2});
    // No button acts as the default for Enter, so Enter follows the path set in eventFilter.
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);
    Edit2->installEventFilter(this);
    ComboBox1->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmTCSetup::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrmTCSetup::BitBtn2Click);
    FormCreate();
}

void TFrmTCSetup::FormCreate()
{
    ADOQuery1->setConnection(ctx().MainConnection);
    ComboBox1->clear();
    db::RecordLookupStore store(*ADOQuery1);
    // The persons are listed only when openLicensedPersons gives 0. Each item's code is PID and
    // its name is PNAME.
    if (store.openLicensedPersons() == 0)
        for (ADOQuery1->first(); !ADOQuery1->eof(); ADOQuery1->next()) {
            const QString name = ADOQuery1->field(s("PNAME")).asString();
            addComboCodeItem(ComboBox1, name,
                             CreateCodeItem(ADOQuery1->field(s("PID")).asString(), name));
        }
    // Inserted after the loop at index 0, so the public entry with code "0" comes first and is
    // present even when the persons could not be read.
    ComboBox1->insertItem(0, s("公共套餐"),
                          QVariant::fromValue(CreateCodeItem(s("0"), s("公共套餐"))));
    ComboBox1->setCurrentIndex(0);
}

bool TFrmTCSetup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the name box moves to the owner instead of saving early.
            if (watched == Edit2) {
                ComboBox1->setFocus();
                return true;
            }
            if (watched == ComboBox1) {
                BitBtn1Click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmTCSetup::BitBtn1Click()
{
    // A name made only of blanks is refused; the name itself is left untrimmed for the caller.
    if (Edit2->text().trimmed().isEmpty()) {
        ShowMessageBox(s("请输入套餐名称！"), s("提示"), s("wring"), 1);
        Edit2->setFocus();
        return;
    }
    // The index is -1 only when the drop-down has no current item. After FormCreate the public
    // entry is selected, so this check passes unless the list was changed.
    if (ComboBox1->currentIndex() < 0) {
        ShowMessageBox(s("请选择套餐归属！"), s("提示"), s("wring"), 1);
        ComboBox1->setFocus();
        return;
    }
    done(1);
}

void TFrmTCSetup::BitBtn2Click()
{
    // Result 0 tells the caller that nothing is to be saved.
    reject();
}

HTSYS_REGISTER_FORM(TFrmTCSetup)

} // namespace htsys
