// The chronic and special disease list "慢特病维护" (icd10_mtb), which the console embeds:
// shown per category, imported from and exported to tab-separated text files, cleared per
// category.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

class Tfrm_mtbwh : public QWidget
{
    Q_OBJECT
public:
    explicit Tfrm_mtbwh(QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr;
    QLabel *Label2 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    db::Query *ADOQuery1 = nullptr, *ADOQuery2 = nullptr;

    // Lines per import statement.
    static constexpr int ImportBatch = 500;

public slots:
    void FormCreate();
    void BitBtn2Click();
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn4Click();
};

} // namespace htsys
