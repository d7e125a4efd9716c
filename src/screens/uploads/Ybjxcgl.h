// The stock-upload set-up "医保进销存管理": takes the unit's opening stock, sends it as
// inventory and stock gains, opens stock uploading when everything went through, and (behind
// the access code) withdraws the opening stock or cancels stock uploading.
#pragma once

#include "Query.h"
#include "widgets/DataGrid.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace htsys {

class Tfrm_ybjxcgl : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_ybjxcgl(QWidget *parent = nullptr);
    ~Tfrm_ybjxcgl() override;

    ui::DataGrid *DBGridEh1 = nullptr;
    db::Query *ADOQuery1 = nullptr;
    QLabel *Label1 = nullptr; // which step runs
    QLabel *Label2 = nullptr; // its progress
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // 初始化盘存
    QPushButton *BitBtn2 = nullptr; // 删除初始化数据
    QPushButton *BitBtn3 = nullptr; // 取消进销存上传
    db::Query *qTemp = nullptr;
    db::Query *qTemp2 = nullptr;

    // Shows the dialog modally; the dialog services answer for it in tests.
    int showModal();
    bool isUploading() const { return uploading; }

public slots:
    void FormCreate();
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void DBGridEh1DblClick();
    void FormDestroy();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void refresh();
    void ensureUnitRow();
    int unitId() const;
    void setUploading(bool on);
    void showStep(int step);
    void showProgress(int done, int total);
    // The snapshot to withdraw: the unit's, or one the operator picks; 0 when none.
    qint64 snapshotToWithdraw();

    bool uploading = false;
    bool shown = false;
};

} // namespace htsys
