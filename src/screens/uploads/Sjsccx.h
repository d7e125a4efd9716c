// The upload status screen "数据上传查询": the unit's documents of a date range that still
// have insured lines to upload (or, on request, uploaded ones), one row per document and
// type; it uploads the current document or all of them, opens the stock-upload set-up, and
// sends returns of goods older than the opening as stock gains or losses.
#pragma once

#include "BaseForms.h"
#include "Query.h"
#include "UploadEngine.h"
#include "widgets/DataGrid.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace htsys {

class Tfrm_sjsccx : public Tf_base
{
    Q_OBJECT
public:
    explicit Tfrm_sjsccx(QWidget *parent = nullptr);
    ~Tfrm_sjsccx() override;

    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // 刷新数据
    QPushButton *BitBtn2 = nullptr; // 单条上传
    QPushButton *BitBtn3 = nullptr; // 全部上传
    QPushButton *BitBtn5 = nullptr; // 开通之前的数据盘点处理
    QPushButton *BitBtn4 = nullptr; // 开通进销存上传
    QPushButton *BitBtn6 = nullptr; // 待确认的请求
    QLabel *Label2 = nullptr;       // what the running upload does
    QProgressBar *ProgressBar1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    db::Query *ADOQuery1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    bool isUploading() const { return uploading; }

public slots:
    void FormCreate() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void DBGridEh1DblClick();

protected:
    bool FormCloseQuery() override;

private:
    bool listHasRows() const;
    int rowValue(int row, const char *field) const;
    // Uploads the document of a list row with its type's uploader (none for type 6).
    UploadOutcome dispatch(int row);
    void setUploading(bool on);
    void showProgress(int done, int total);

    bool uploading = false;
};

} // namespace htsys
