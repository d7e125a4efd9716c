// "理疗信息统计": the settled prescription lines of physiotherapy items of a period, and the
// daily attendance register of the patients who come for the treatment: signed in when it
// starts, signed out when it ends (before 20 minutes only when confirmed). The host opens
// it by name; closing frees it.
#pragma once

#include "BaseForms.h"

#include <QDate>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QSplitter;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

class Tfrm_LLXX : public Tf_base
{
    Q_OBJECT
public:
    explicit Tfrm_LLXX(QWidget *parent = nullptr);
    ~Tfrm_LLXX() override;

    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QLineEdit *Edit1 = nullptr;     // 姓名
    QPushButton *BitBtn1 = nullptr; // 查询
    QPushButton *BitBtn5 = nullptr; // 显示全部签到
    QPushButton *BitBtn3 = nullptr; // 签到
    QPushButton *BitBtn4 = nullptr; // 签退
    QPushButton *BitBtn2 = nullptr; // 退出
    QSplitter *Splitter1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr; // the prescription lines
    ui::DataGrid *DBGridEh2 = nullptr; // the register
    db::Query *ADOQuery1 = nullptr;
    db::Query *ADOQuery2 = nullptr;
    db::Query *qtemp = nullptr;

public slots:
    void FormCreate() override;
    void BitBtn1Click();
    void DBGridEh1CellClick();
    void BitBtn5Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn2Click();

private:
    bool onLine() const;
    bool onRegisterRow() const;
    // The prescription date of the current line (invalid without one).
    QDate lineDay() const;
};

} // namespace htsys
