/*
 * Runs the chronic and special disease list screen. A category drop-down holds two codes, and a
 * grid is bound to ADOQuery1. BitBtn2 loads the chosen category's rows into ADOQuery1. BitBtn1
 * reads a text file and writes its tab-split lines in batches through ADOQuery2, and BitBtn3
 * writes ADOQuery1's rows to a text file. BitBtn4 deletes the category and then reloads. All
 * writes go through ADOQuery2, so the result set the grid shows is used only for display and
 * export.
 */
#include "catalogue/Mtbwh.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "RunGuard.h"
#include "TextFiles.h"
#include "TextRoutines.h"
#include "stores/ChronicListStores.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString TextFilter = QStringLiteral("文本文件|*.txt");

} // namespace

Tfrm_mtbwh::Tfrm_mtbwh(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(s("frm_mtbwh"));
    setWindowTitle(s("慢特病维护"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    ComboBox1 = ui::makeDropDown(this, "ComboBox1");
    BitBtn1 = makeButton(this, "BitBtn1", "导入");
    BitBtn2 = makeButton(this, "BitBtn2", "刷新数据");
    BitBtn3 = makeButton(this, "BitBtn3", "导出");
    BitBtn4 = makeButton(this, "BitBtn4", "删除数据");
    Label2 = ui::makeLabel(this, "Label2", QString());
    Label2->setVisible(false);
    top->addLayout(ui::labelled(this, s("分类："), ComboBox1));
    for (QWidget *w : {static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn2),
                       static_cast<QWidget *>(BitBtn3), static_cast<QWidget *>(BitBtn4),
                       static_cast<QWidget *>(Label2)})
        top->addWidget(w);
    top->addStretch();
    layout->addLayout(top);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(s("DBGridEh1"));
    layout->addWidget(DBGridEh1, 1);
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery2 = new db::Query(nullptr, this);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_mtbwh::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_mtbwh::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_mtbwh::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_mtbwh::BitBtn4Click);
    // Runs last because FormCreate uses ADOQuery1, ADOQuery2, ComboBox1 and DBGridEh1, which must
    // all exist by then.
    FormCreate();
}

void Tfrm_mtbwh::FormCreate()
{
    ADOQuery1->setConnection(ctx().MainConnection);
    ADOQuery2->setConnection(ctx().MainConnection);
    // The code stored with each item ("11" or "12") is what ui::currentCode hands to the load and
    // delete calls; the text is only shown.
    ui::addCodeItem(ComboBox1, s("11"), s("慢病"));
    ui::addCodeItem(ComboBox1, s("12"), s("特病"));
    ComboBox1->setCurrentIndex(0);
    DBGridEh1->setColumns({ui::gridColumn(s("LB"), s("类别"), 53),
                           ui::gridColumn(s("ICD10"), s("ICD10编码"), 153),
                           ui::gridColumn(s("ICD10_Name"), s("ICD10名称"), 156),
                           ui::gridColumn(s("mbbm"), s("慢病国家编码"), 115),
                           ui::gridColumn(s("mbmc"), s("慢病国家名称"), 143),
                           ui::gridColumn(s("MBMC_BD"), s("慢病本地名称"), 147)});
    DBGridEh1->setQuery(ADOQuery1);
    SetupGrid(DBGridEh1, false, true, true);
}

void Tfrm_mtbwh::BitBtn2Click()
{
    stores::openChronicDiseaseList(*ADOQuery1, ui::currentCode(ComboBox1));
}

void Tfrm_mtbwh::BitBtn1Click()
{
    const QString path = ChooseOpenFile(QString(), TextFilter);
    // An empty or all-blank path means the file dialog was cancelled.
    if (path.trimmed().isEmpty())
        return;
    QStringList lines;
    QString error;
    if (!readTextLines(path, &lines, &error)) {
        ShowMessageBox(s("无法读取文件：") + error, messageCaption(), s("error"), 1);
        return;
    }
    // Label2 is visible only while the import runs. It shows the percentage of lines handled.
    Label2->setVisible(true);
    int failed = 0;
    {
        // The guard lives only for this block. When serve() returns true the loop stops, but the
        // rows collected so far are still sent at the end of the block.
        ui::RunGuard guard(this, BitBtn1->text());
        QList<QStringList> batch;
        const auto send = [&] {
            // A non-zero result counts one failed batch. The loop goes on with the next lines, so
            // the failures are reported together at the end.
            if (stores::importChronicDiseases(*ADOQuery2, batch) != 0)
                ++failed;
            batch.clear();
        };
        // From the last line to the first: of two lines for one category and code the upper
        // one is written last and stays.
        int handled = 0;
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            ++handled;
            // The percentage is taken over all lines, blank ones included. For example, handled
            // 250 of 1000 lines shows "25.0".
            Label2->setText(
                s("请稍后，已完成 %1 %")
                    .arg(QString::number(double(handled) / lines.size() * 100, 'f', 1)));
            // A blank line carries no category: it is left out.
            if (!it->trimmed().isEmpty()) {
                QStringList fields = SplitString(*it, s("\t"));
                // Pads short lines and drops extra fields, so each row has exactly six. A line
                // with 4 fields gets two empty ones; one with 8 keeps the first six.
                while (fields.size() < 6)
                    fields << QString();
                batch << fields.mid(0, 6);
            }
            // Counts handled lines rather than rows, so blank lines make a batch smaller than 500.
            // For 1200 lines, batches go out at 500 and 1000, and the rest goes out after the
            // loop. The isEmpty test skips sending when every line since the last batch was blank.
            if (handled % ImportBatch == 0 && !batch.isEmpty())
                send();
            if (guard.serve())
                break;
        }
        if (!batch.isEmpty())
            send();
    }
    Label2->setVisible(false);
    // The message counts failed batches of up to 500 lines, not failed lines.
    if (failed > 0)
        ShowMessageBox(s("导入未完成：%1批数据未能写入。").arg(failed), messageCaption(),
                       s("error"), 1);
}

void Tfrm_mtbwh::BitBtn3Click()
{
    // Export needs an open result set, so BitBtn2 must have loaded a category first.
    if (!ADOQuery1->isOpen())
        return;
    QStringList lines;
    // Every field of every row is turned into its displayed text and joined by tabs. This happens
    // before the save dialog, so cancelling discards the lines.
    for (int r = 0; r < ADOQuery1->recordCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < ADOQuery1->fieldCount(); ++c)
            fields << ui::DataGrid::displayText(ADOQuery1->valueAt(r, c));
        lines << fields.join(QLatin1Char('\t'));
    }
    const QString path = ChooseSaveFile(QString(), TextFilter);
    if (path.trimmed().isEmpty())
        return;
    QString error;
    if (!writeTextLines(path, lines, &error))
        ShowMessageBox(s("导出失败：") + error, messageCaption(), s("error"), 1);
}

void Tfrm_mtbwh::BitBtn4Click()
{
    // Only a result of 1 from the question box goes on with the delete.
    if (ShowMessageBox(s("确定要删除") + ComboBox1->currentText() + s("吗？"), messageCaption(),
                       s("question"), 2)
        != 1)
        return;
    // The grid is reloaded only when the delete reports success. On failure it keeps showing the
    // old rows.
    if (stores::deleteChronicDiseases(*ADOQuery2, ui::currentCode(ComboBox1)) == 0)
        BitBtn2Click();
}

HTSYS_REGISTER_FORM(Tfrm_mtbwh)

} // namespace htsys
