// "医疗机构查询": looks up designated institutions or retail pharmacies on the platform by
// name (1201) and lets the operator pick one. The caller shows it modally and, on result 1,
// reads fixmedins_code and fixmedins_name of MemTableEh1's current row.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
class MemTable;
class RadioGroup;
} // namespace ui

class Tfrm_JGCX : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_JGCX(QWidget *parent = nullptr);

    ui::RadioGroup *RadioGroup1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    ui::MemTable *MemTableEh1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    db::Query *ADOQuery1 = nullptr;

public slots:
    void FormCreate();
    void Edit1KeyPress();
    void BitBtn1Click();
    void BitBtn2Click();

private:
    void listAnswer();
};

} // namespace htsys
