// "医保销售统计": the insured fee lines of a period summed per catalogue code and goods, with
// filters by goods, drug class, grade, charge class and customer, optionally as a top-N ranking
// by quantity or amount; printed as "医保销售统计" (F1 designs it), exported from its grid.
#pragma once

#include "ReportScreen.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace htsys {

class Tfrm_xstj : public ReportScreen
{
    Q_OBJECT
public:
    explicit Tfrm_xstj(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr; // from
    QDateEdit *DateTimePicker2 = nullptr; // to
    QLineEdit *Edit1 = nullptr;           // goods number, spelling code or name
    QComboBox *Combobox1 = nullptr;       // drug class (is_otc)
    QComboBox *ComboBox2 = nullptr;       // drug grade
    QComboBox *ComboBox3 = nullptr;       // charge class
    QLineEdit *Edit2 = nullptr;           // customer's name or personal number
    QCheckBox *CheckBox1 = nullptr;       // 排名
    QLineEdit *Edit3 = nullptr;           // ranking count
    QComboBox *ComboBox4 = nullptr;       // 数量排序 / 金额排序
    QPushButton *BitBtn1 = nullptr;       // 统计
    QPushButton *BitBtn2 = nullptr;       // 打印
    QPushButton *BitBtn3 = nullptr;       // 退出
    QPushButton *BitBtn4 = nullptr;       // 导出
    db::Query *ADOQuery1 = nullptr;       // the statistics
    db::Query *ADOQuery = nullptr;        // the dosage forms
    ui::DataGrid *DBGridEh1 = nullptr;

public slots:
    void FormCreate() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void CheckBox1Click();

private:
    void buildFilters();
    void loadDosageForms();
};

} // namespace htsys
