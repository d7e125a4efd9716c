// "电子病历对照信息上传": the categories of electronic-record data and the statement that
// gathers each one's rows. Operators see the categories that have a statement; after the
// maintenance code they see every one and may edit a statement, enable it from a moment and
// look at the rows it gives ("测试数据", a single SELECT only). "点击上传" has no action. The
// host opens it by name; closing only hides it (its owner frees it).
#pragma once

#include "BaseForms.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

class Tfrm_DZBLDZSC : public Tf_base
{
    Q_OBJECT
public:
    explicit Tfrm_DZBLDZSC(QWidget *parent = nullptr);
    ~Tfrm_DZBLDZSC() override;

    QListWidget *ListBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // 点击上传
    QPushButton *BitBtn2 = nullptr; // 维护
    QWidget *Panel1 = nullptr;      // maintenance, shown once unlocked
    QPlainTextEdit *Memo1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QTimeEdit *DateTimePicker2 = nullptr;
    QLabel *Label2 = nullptr;       // the code of the category edited
    QCheckBox *CheckBox1 = nullptr; // 是否启用
    QPushButton *BitBtn3 = nullptr; // 保存
    QPushButton *BitBtn4 = nullptr; // 测试数据
    ui::DataGrid *DBGridEh1 = nullptr;
    db::Query *qTemp = nullptr;
    db::Query *ADOQuery1 = nullptr;

    bool isUnlocked() const { return unlocked; }

public slots:
    void FormCreate() override;
    void BitBtn2Click();
    void ListBox1Click();
    void BitBtn3Click();
    void BitBtn4Click();

private:
    void loadList();

    bool unlocked = false;
};

} // namespace htsys
