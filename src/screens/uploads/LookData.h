// The data view "数据查询": a read-only list of lines (a snapshot's or a listed document's),
// shared by the stock-upload set-up and the upload status screen. One instance at a time:
// made on first use, owned by the screen that made it, and forgotten when it is freed.
#pragma once

#include "Query.h"
#include "widgets/DataGrid.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace htsys {

class Tfrm_look_data : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_look_data(QWidget *parent = nullptr);

    ui::DataGrid *DBGridEh1 = nullptr;
    db::Query *UniQuery1 = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *BitBtn2 = nullptr; // 盘盈盘亏上传
    QPushButton *BitBtn1 = nullptr; // 关闭

    // Shows the view modally; the dialog services answer for it in tests.
    int showModal();

public slots:
    void FormCreate();
    void BitBtn1Click();
    void BitBtn2Click();
};

// The shared view, made (with owner as its owner) when there is none.
Tfrm_look_data *lookDataForm(QWidget *owner);
// The shared view when it exists, else null.
Tfrm_look_data *existingLookDataForm();
// Frees the shared view when it exists.
void freeLookDataForm();

} // namespace htsys
