/*
 * Builds the chronic-disease drug catalogue screen: an insurance type chooser, import, refresh,
 * export and print buttons, a progress bar and a grid bound to ADOQuery1. FormCreate has the store
 * make sure the drug table exists, through qTemp, before either button can use it. Import reads a
 * tab-separated text file and writes it in batches through qTemp. Refresh reopens the report into
 * ADOQuery1 for the current user and the chosen insurance type, and the grid shows it. Export and
 * print act on the grid and on the form.
 */
#include "catalogue/Mbypmlk.h"

#include "AppPaths.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PrintServices.h"
#include "RunGuard.h"
#include "TextFiles.h"
#include "TextRoutines.h"
#include "stores/ChronicListStores.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;

namespace {

// Turns a UTF-8 literal into a QString.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

Tfrm_mbypmlk::Tfrm_mbypmlk(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(s("frm_mbypmlk"));
    setWindowTitle(s("慢病药品目录库"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    ComboBox1 = ui::makeDropDown(this, "ComboBox1");
    BitBtn1 = makeButton(this, "BitBtn1", "导入目录");
    BitBtn2 = makeButton(this, "BitBtn2", "刷新数据");
    BitBtn3 = makeButton(this, "BitBtn3", "导出");
    BitBtn4 = makeButton(this, "BitBtn4", "打印");
    CheckBox1 = ui::makeCheckBox(this, "CheckBox1", QString());
    top->addLayout(ui::labelled(this, s("险种类型："), ComboBox1));
    for (QWidget *w : {static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn2),
                       static_cast<QWidget *>(BitBtn3), static_cast<QWidget *>(BitBtn4),
                       static_cast<QWidget *>(CheckBox1)})
        top->addWidget(w);
    top->addStretch();
    layout->addLayout(top);
    PB = new QProgressBar(this);
    PB->setObjectName(s("PB"));
    // The progress bar is shown only while an import runs.
    PB->setVisible(false);
    layout->addWidget(PB);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(s("DBGridEh1"));
    layout->addWidget(DBGridEh1, 1);
    qTemp = new db::Query(nullptr, this);
    qTemp->setObjectName(s("qTemp"));
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery1->setObjectName(s("ADOQuery1"));
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_mbypmlk::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_mbypmlk::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_mbypmlk::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_mbypmlk::BitBtn4Click);
    FormCreate();
}

void Tfrm_mbypmlk::FormCreate()
{
    qTemp->setConnection(ctx().MainConnection);
    ADOQuery1->setConnection(ctx().MainConnection);
    stores::ensureChronicDrugTable(*qTemp);
    // The first item is empty, and refresh passes the chosen text as it is, empty included.
    ComboBox1->addItems({QString(), s("职工基本医疗保险"), s("城乡居民基本医疗保险")});
    ComboBox1->setCurrentIndex(0);
    DBGridEh1->setColumns(
        {ui::gridColumn(s("gid"), s("内码"), 60), ui::gridColumn(s("goodsno"), s("商品编码"), 72),
         ui::gridColumn(s("comname"), s("通用名"), 109), ui::gridColumn(s("spec"), s("规格"), 83),
         ui::gridColumn(s("manu_name"), s("生产厂商"), 107),
         ui::gridColumn(s("quoteprice"), s("零售价"), 81),
         ui::gridColumn(s("zfbz"), s("支付标准"), 59),
         ui::gridColumn(s("inprice"), s("最后进价"), 76),
         ui::gridColumn(s("xsamount"), s("销量"), 72)});
    DBGridEh1->setQuery(ADOQuery1);
    SetupGrid(DBGridEh1, false, true, true);
}

void Tfrm_mbypmlk::BitBtn1Click()
{
    // Uses the file in the txt folder when it exists and asks only otherwise. An empty or blank
    // choice cancels the import.
    QString path = AppPaths::file(s("txt/mbypml.txt"));
    if (!QFileInfo::exists(path)) {
        path = ChooseOpenFile(QString(), s("数据文件|*.txt"), AppPaths::file(s("txt/mbypml.txt")));
        if (path.trimmed().isEmpty())
            return;
    }
    QStringList lines;
    QString error;
    if (!readTextLines(path, &lines, &error)) {
        ShowApiMessageBox(s("无法读取文件：") + error, s("提示"), MB_ICONERROR);
        return;
    }
    // The range is at least 1, so an empty file does not give a zero range.
    PB->setRange(0, qMax(1, int(lines.size())));
    PB->setValue(0);
    PB->setVisible(true);
    int failed = 0;
    {
        // The guard lasts for the import block. When serve() returns true the loop stops, and the
        // lines collected so far are still sent below.
        ui::RunGuard guard(this, BitBtn1->text());
        QList<QStringList> batch;
        const auto send = [&] {
            if (stores::importChronicDrugs(*qTemp, batch) != 0)
                ++failed;
            batch.clear();
        };
        for (int i = 0; i < lines.size(); ++i) {
            ShowWait(
                s("已完成 [%1%] ").arg(QString::number(double(i) / lines.size() * 100, 'f', 2)));
            PB->setValue(i + 1);
            const QString &line = lines.at(i);
            // Blank lines are skipped, but they still advance the progress and count toward the
            // batch index.
            if (line.trimmed().isEmpty())
                continue;
            QStringList fields = SplitString(line, s("\t"));
            // Short lines are padded to four fields so that at(3) is valid. Fields past the fourth
            // are dropped, and only the first is trimmed.
            while (fields.size() < 4)
                fields << QString();
            batch << QStringList{fields.at(0).trimmed(), fields.at(1), fields.at(2), fields.at(3)};
            // Sends whenever the line index is a positive multiple of ImportBatch. The first batch
            // therefore holds the non-blank lines of indices 0 through ImportBatch, one more than
            // the later batches.
            if (i > 0 && i % ImportBatch == 0)
                send();
            if (guard.serve())
                break;
        }
        if (!batch.isEmpty())
            send();
    }
    PB->setVisible(false);
    ShowWait(QString());
    // Reports only failed batches. Batches already written stay written.
    if (failed > 0)
        ShowApiMessageBox(s("导入未完成：%1批数据未能写入。").arg(failed), s("提示"), MB_ICONERROR);
}

void Tfrm_mbypmlk::BitBtn2Click()
{
    // The button is disabled while the report opens, so a second click cannot start another
    // refresh.
    BitBtn2->setEnabled(false);
    stores::openChronicDrugReport(*ADOQuery1, ctx().UserInfo.uid, ComboBox1->currentText());
    BitBtn2->setEnabled(true);
}

void Tfrm_mbypmlk::BitBtn3Click()
{
    GridExportVariant variant;
    variant.fixedGrid = DBGridEh1;
    exportGrids(this, variant);
}

void Tfrm_mbypmlk::BitBtn4Click()
{
    PrintFormReport(this, CheckBox1->isChecked() ? 1 : 0, 1, s("慢病经营药品目录"));
}

HTSYS_REGISTER_FORM(Tfrm_mbypmlk)

} // namespace htsys
