// "自费病人信息上传": the self-pay visits exchanged with the provincial gateway. "下载自费病人信息"
// asks for the start day (TFrmDownTime, proposed from the last download) and downloads the
// gateway's visits; "刷新" lists those handled since a day; "逐条上传" uploads the current
// visit, "全部上传" every visit not yet marked, under the run guard.
#pragma once

#include "BaseForms.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

// "下载时间设定": the start day of a download.
class TFrmDownTime : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDownTime(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // 确定[&O]: result 1
    QPushButton *BitBtn2 = nullptr; // 取消[&C]: result 2
};

class TFrmZFSC : public Tf_base
{
    Q_OBJECT
public:
    explicit TFrmZFSC(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // 刷新[&R]
    QPushButton *BitBtn2 = nullptr; // 退出
    QPushButton *BitBtn3 = nullptr; // 逐条上传
    QPushButton *BitBtn4 = nullptr; // 全部上传
    QPushButton *BitBtn5 = nullptr; // 下载自费病人信息
    QPushButton *BitBtn6 = nullptr; // 操作说明
    QLabel *Label2 = nullptr;       // how the last run went
    QProgressBar *PB = nullptr;
    db::Query *ADOQuery1 = nullptr;
    db::Query *qTemp = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;

public slots:
    void FormCreate() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();

private:
    bool listHasRows();
    int uploadRow(int row);
    void setRunning(bool running);
};

} // namespace htsys
