// The chronic-disease drug catalogue "慢病药品目录库" (qtk.yb_mxbypml), which the console
// embeds: imported from a tab-separated text file, and reported against the unit's goods
// with stock, payment standard and sales, for viewing, export and printing.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

class Tfrm_mbypmlk : public QWidget
{
    Q_OBJECT
public:
    explicit Tfrm_mbypmlk(QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QProgressBar *PB = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    db::Query *qTemp = nullptr, *ADOQuery1 = nullptr;

    // Lines per import statement.
    static constexpr int ImportBatch = 500;

public slots:
    void FormCreate();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
};

} // namespace htsys
