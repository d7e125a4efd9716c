// The stock-take picker "选择盘点数据": lists the rows of its caller's query and closes with
// OK when one is chosen, the chosen row being the query's current row.
#pragma once

#include "Query.h"
#include "widgets/DataGrid.h"

#include <QDialog>

class QPushButton;

namespace htsys {

class Tfrm_pdsj : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_pdsj(QWidget *parent = nullptr);

    ui::DataGrid *DBGridEh1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // 选择
    QPushButton *BitBtn2 = nullptr; // 取消

    // The rows offered (DataSource1 of the form): set before showing.
    void setDataSource(db::Query *query);
    db::Query *dataSource() const { return DataSource1; }
    // Shows the picker modally: QDialog::Accepted when a row was chosen.
    int showModal();

public slots:
    void FormCreate();
    void BitBtn1Click();
    void BitBtn2Click();

private:
    db::Query *DataSource1 = nullptr;
};

} // namespace htsys
