/*
 * Builds the dictionary-download options dialog on two pages whose tab bar is hidden, so only
 * buttons switch between them: the first holds the type, area, date and validity choices with OK,
 * cancel, download-all and add-type buttons, and the second edits a new dictionary type.
 * FormCreate fills the validity and type lists from the main connection through DictionaryStore.
 * FormShow adds a fixed 0/1 validity pair only while the validity list is still empty. The
 * download-all button pages every listed type through Tx1901QueryDataDic, and saving a type writes
 * it through the store before adding it to the type list.
 */
#include "catalogue/ZDXX.h"

#include "Dialogs.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "RunGuard.h"
#include "stores/DictionaryStore.h"
#include "transactions/CatalogueQueries.h"
#include "widgets/Controls.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;
using ui::makeEdit;
using ui::makeLabel;

namespace {}

TfrmZDXX::TfrmZDXX(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmZDXX"));
    setWindowTitle(QStringLiteral("字典下载选项"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // With the tab bar hidden, the page changes only through setCurrentIndex in FormCreate and in
    // the BitBtn4, BitBtn5 and BitBtn6 handlers.
    PageControl1->tabBar()->hide();
    layout->addWidget(PageControl1);

    QWidget *options
        = ui::addSheet(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("TabSheet1"));
    auto *form = new QFormLayout(options);
    ComboBox1 = ui::makeDropDown(options, "ComboBox1");
    form->addRow(QStringLiteral("字典类型："), ComboBox1);
    Edit1 = makeEdit(options, "Edit1");
    form->addRow(QStringLiteral("行政区划："), Edit1);
    DateTimePicker1 = ui::makeDatePicker(options, "DateTimePicker1");
    form->addRow(QStringLiteral("查询时间："), DateTimePicker1);
    ComboBox2 = ui::makeDropDown(options, "ComboBox2");
    form->addRow(QStringLiteral("是否有效："), ComboBox2);
    Label4 = makeLabel(options, "Label4", QString());
    form->addRow(Label4);
    BitBtn1 = makeButton(options, "BitBtn1", "确定");
    BitBtn2 = makeButton(options, "BitBtn2", "取消");
    BitBtn1->setDefault(true);
    BitBtn3 = makeButton(options, "BitBtn3", "下载全部");
    BitBtn4 = makeButton(options, "BitBtn4", "增加字典类型");
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BitBtn3, BitBtn4})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton *b : {BitBtn1, BitBtn2})
        buttons->addWidget(b);
    form->addRow(buttons);

    QWidget *types
        = ui::addSheet(PageControl1, QStringLiteral("TabSheet2"), QStringLiteral("TabSheet2"));
    auto *group = new QGroupBox(QStringLiteral("字典类型"), types);
    (new QVBoxLayout(types))->addWidget(group);
    auto *typeForm = new QFormLayout(group);
    Edit2 = makeEdit(group, "Edit2");
    typeForm->addRow(QStringLiteral("类型："), Edit2);
    Edit3 = makeEdit(group, "Edit3");
    typeForm->addRow(QStringLiteral("名称："), Edit3);
    BitBtn5 = makeButton(group, "BitBtn5", "保存");
    BitBtn6 = makeButton(group, "BitBtn6", "取消");
    auto *typeButtons = new QHBoxLayout;
    typeButtons->addStretch();
    typeButtons->addWidget(BitBtn5);
    typeButtons->addWidget(BitBtn6);
    typeForm->addRow(typeButtons);

    // The query has no connection yet; FormCreate gives it the main connection before any store
    // uses it.
    ADOQuery1 = new db::Query(nullptr, this);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmZDXX::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmZDXX::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmZDXX::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmZDXX::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TfrmZDXX::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TfrmZDXX::BitBtn6Click);
    // Called last, because it fills ComboBox1 and ComboBox2 and sets the date picker, which must
    // all exist by then.
    FormCreate();
}

void TfrmZDXX::FormCreate()
{
    PageControl1->setCurrentIndex(0);
    DateTimePicker1->setDate(QDate::currentDate());
    ADOQuery1->setConnection(ctx().MainConnection);
    db::DictionaryStore store(*ADOQuery1);
    // A non-zero return from the store skips the validity list, and FormShow then fills ComboBox2
    // with its fixed pair instead.
    if (store.openValidityCodes() == 0) {
        for (ADOQuery1->first(); !ADOQuery1->eof(); ADOQuery1->next())
            ui::addCodeItem(ComboBox2, ADOQuery1->field(QStringLiteral("dmsb")).asString(),
                            ADOQuery1->field(QStringLiteral("dmmc")).asString());
        ADOQuery1->close();
        ui::selectIndex(ComboBox2, 1);
    }
    if (store.openTypes() == 0) {
        for (ADOQuery1->first(); !ADOQuery1->eof(); ADOQuery1->next()) {
            const QString type = ADOQuery1->field(QStringLiteral("dmlb")).asString();
            ui::addCodeItem(ComboBox1, type,
                            type + QStringLiteral("\t[")
                                + ADOQuery1->field(QStringLiteral("dmmc")).asString()
                                + QLatin1Char(']'));
        }
        ADOQuery1->close();
    }
    // No type is chosen when the dialog opens, whatever the list holds.
    ComboBox1->setCurrentIndex(-1);
    FormShow();
}

void TfrmZDXX::showEvent(QShowEvent *event)
{
    // Runs on every show, but it changes something only while ComboBox2 is empty.
    FormShow();
    QDialog::showEvent(event);
}

void TfrmZDXX::FormShow()
{
    if (ComboBox2->count() > 0)
        return;
    ui::addCodeItem(ComboBox2, QStringLiteral("0"), QStringLiteral("无效"));
    ui::addCodeItem(ComboBox2, QStringLiteral("1"), QStringLiteral("有效"));
    ComboBox2->setCurrentIndex(1);
}

void TfrmZDXX::BitBtn1Click()
{
    // Result 1 tells the caller to read the chosen options from the controls.
    done(1);
}

void TfrmZDXX::BitBtn2Click()
{
    reject();
}

void TfrmZDXX::BitBtn3Click()
{
    if (ShowApiMessageBox(QStringLiteral("要全部下载全部信息吗？"), messageCaption(),
                          MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    // The area is checked only after the confirmation, and its trimmed text must not be empty; the
    // query still receives the untrimmed text.
    if (Edit1->text().trimmed().isEmpty()) {
        ShowApiMessageBox(QStringLiteral("行政区域空，请输入行政区域号"), messageCaption(),
                          MB_ICONWARNING);
        return;
    }
    ui::RunGuard guard(this, QStringLiteral("字典下载"));
    // The button stays disabled for the whole run and is enabled again after the last type.
    BitBtn3->setEnabled(false);
    const int n = ComboBox1->count();
    // The date is formatted once as yyyy-MM-dd and serves every type.
    const QString date = DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd"));
    for (int i = 0; i < n; ++i) {
        guard.serve();
        const QString type = comboCodeItem(ComboBox1, i).Code;
        // Pages start at 1 for each type; as long as Tx1901QueryDataDic returns 1, the next page
        // of 2000 is requested, and any other return moves on to the next type.
        int page = 1;
        // A type the platform refuses is reported by the query; the next type follows.
        while (Tx1901QueryDataDic(*ADOQuery1, ctx().WorkNo, type, QString(), Edit1->text(), date,
                                  ui::currentCode(ComboBox2), page, 2000)
               == 1)
            ++page;
        // Share of types still to go after type i, counted over n-1 steps: with n = 5, type 0
        // shows 100.0%, type 2 shows 50.0% and type 4 shows 0.0%. A single type shows 0.0%, and
        // the n > 1 test keeps the divisor from being zero.
        const double left = n > 1 ? 100.0 * (1.0 - double(i) / double(n - 1)) : 0.0;
        Label4->setText(QStringLiteral("剩余：") + QString::asprintf("%0.1f", left)
                        + QLatin1Char('%'));
    }
    Label4->setText(QStringLiteral("全部下载完成"));
    BitBtn3->setEnabled(true);
}

void TfrmZDXX::BitBtn4Click()
{
    Edit2->clear();
    Edit3->clear();
    PageControl1->setCurrentIndex(1);
}

void TfrmZDXX::BitBtn6Click()
{
    PageControl1->setCurrentIndex(0);
}

void TfrmZDXX::BitBtn5Click()
{
    const QString type = Edit2->text().trimmed();
    const QString name = Edit3->text().trimmed();
    // An empty type does nothing, while the name may be empty.
    if (type.isEmpty())
        return;
    db::DictionaryStore store(*ADOQuery1);
    bool exists = false;
    // A failing lookup returns without any message, as does a failing insert below.
    if (store.typeExists(type, exists) != 0)
        return;
    if (exists) {
        ShowMessageBox(QStringLiteral("类型已经存在"), QStringLiteral("提示"),
                       QStringLiteral("wring"), 1);
        return;
    }
    if (store.addType(type, name) != 0)
        return;
    // The new item is appended and selected, so it is the type the caller reads after OK.
    ui::addCodeItem(ComboBox1, type, type + QStringLiteral(" [") + name + QLatin1Char(']'));
    ComboBox1->setCurrentIndex(ComboBox1->count() - 1);
    PageControl1->setCurrentIndex(0);
}

} // namespace htsys
