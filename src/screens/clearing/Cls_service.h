// "清算服务": the monthly clearing application to the insurance centre. Sums a month's
// settlements for the chosen clearing type, way and insurance area, sends the
// application (3203), lists the latest applications and revokes one (3204). The console
// embeds it in its clearing tab.
#pragma once

#include "ReportScreen.h"

class QComboBox;
class QDateEdit;
class QPushButton;

namespace htsys {

class Tfrm_cls_service : public ReportScreen
{
    Q_OBJECT
public:
    explicit Tfrm_cls_service(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr; // clearing from
    QDateEdit *DateTimePicker2 = nullptr; // clearing to
    QComboBox *ComboBox6 = nullptr;       // clearing type
    QComboBox *ComboBox7 = nullptr;       // clearing way ("全部" first)
    QComboBox *ComboBox34 = nullptr;      // "市医保" / "省医保"
    QPushButton *BitBtn59 = nullptr;      // 生成数据
    QPushButton *BitBtn83 = nullptr;      // 查询已清算
    QPushButton *BitBtn27 = nullptr;      // 清算申请
    QPushButton *BitBtn28 = nullptr;      // 清算撤消
    ui::DataGrid *gridDZSC = nullptr;     // the applications
    ui::DataGrid *DBGridEh1 = nullptr;    // the generated sums
    db::Query *ADOQuery1 = nullptr;       // the generated sums (one row)
    db::Query *ADOQuery2 = nullptr;       // the applications
    db::Query *ADOQuery3 = nullptr;       // handed to the transactions

public slots:
    void FormCreate() override;
    void BitBtn59Click();
    void BitBtn83Click();
    void BitBtn27Click();
    void BitBtn28Click();

private:
    void buildPanel();
    void fillCodes();
    bool provincial() const;
    // The area the platform calls send: the city (1) or the province (2).
    void setAreaMode() const;
};

} // namespace htsys
