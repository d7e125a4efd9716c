// "监管签到签退": staff and insured persons sign in and out at the face device; the device's
// answers go to the log (on screen and the day's file), each sign-in and sign-out to yb_face,
// and the list shows the recent records of the four kinds. A staff member the device does
// not know is registered first (Tfrm_YH_SFZH, "录入医保人员信息建档").
#pragma once

#include "ReportScreen.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
class RadioGroup;
} // namespace ui

class Tfrm_YH_SFZH : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_YH_SFZH(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;     // 身份证号
    QLineEdit *Edit2 = nullptr;     // 姓名
    QPushButton *BitBtn1 = nullptr; // 确定
    QPushButton *BitBtn2 = nullptr; // 取消

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
};

class tfrm_face_loginout : public ReportScreen
{
    Q_OBJECT
public:
    explicit tfrm_face_loginout(QWidget *parent = nullptr);

    ui::RadioGroup *RadioGroup1 = nullptr;
    QLineEdit *Edit1 = nullptr; // rows listed
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QPushButton *BitBtn1 = nullptr; // 签到
    QPushButton *BitBtn2 = nullptr; // 签退
    QPushButton *BitBtn3 = nullptr; // 刷新查询数据
    QPushButton *BitBtn6 = nullptr; // 导出数据
    QPushButton *BitBtn4 = nullptr; // 退出
    QPlainTextEdit *Memo1 = nullptr;
    db::Query *ADOQuery1 = nullptr;
    db::Query *qTemp = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    QString HospitalId;

public slots:
    void FormCreate() override;
    void radiogroup1click();
    void bitbtn1click();
    void bitbtn2click();
    void bitbtn3click();
    void bitbtn6click();
    void bitbtn4click();

private:
    // The selected kind when it signs in or out here, else -1 with the refusal shown.
    int signingKind(const QString &refusal);
    void logLine(const QString &line);
};

} // namespace htsys
