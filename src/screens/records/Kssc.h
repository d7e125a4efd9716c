// "科室上传与查询及人员查询": registers the organisation's departments with the platform one by
// one or in batches of 100, changes and pauses them, and asks the platform for its list of
// departments and of practitioners by category. Each answer or error goes to a memo;
// nothing is written to the database. Shown in the console's department tab.
#pragma once

#include "BaseForms.h"
#include "Query.h"

#include <nlohmann/json.hpp>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace htsys {

namespace ui {
class DataGrid;
}

class Tfrm_kssc : public Tf_base
{
    Q_OBJECT
public:
    // Departments per 3401A request.
    static constexpr int BatchSize = 100;

    explicit Tfrm_kssc(QWidget *parent = nullptr);

    QTabWidget *PageControl1 = nullptr;
    // "科室管理"
    QLineEdit *Edit3 = nullptr;
    QPushButton *BitBtn57 = nullptr, *BitBtn24 = nullptr, *BitBtn25 = nullptr, *BitBtn58 = nullptr,
                *BitBtn26 = nullptr, *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    ui::DataGrid *gridDZSC = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    // "人员管理"
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;

    db::Query *ADOQuery1 = nullptr; // the departments listed
    db::Query *ADOQuery2 = nullptr; // handed to the transaction procedures

public slots:
    void FormCreate() override;
    void BitBtn57Click();
    void BitBtn1Click();
    void BitBtn24Click();
    void BitBtn58Click();
    void BitBtn25Click();
    void BitBtn26Click();
    void BitBtn2Click();
    void BitBtn3Click();

private:
    void buildDepartmentPage(QWidget *page);
    void buildStaffPage(QWidget *page);
    // Whether departments are listed (the list open and not empty); the actions on the
    // list do nothing otherwise.
    bool listed() const;
    bool onDepartment() const;
    // The current department as the platform's department object.
    nlohmann::ordered_json department() const;
    void sendBatch(const nlohmann::ordered_json &batch);
    // "上传成功"-style line on success, the platform's answer or the error otherwise.
    void report(int result, const QString &success);
};

} // namespace htsys
