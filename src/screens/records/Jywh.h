// "检验数据维护": the result lines of one prescribed laboratory item of a visit. The caller
// loads the lines into MemTableEh1, fills the flag list of the YCTS column and sets the report
// date and time; "保存" writes every line (by visit, detail and line number) and deletes the
// saved rows of the lines removed here, in one transaction. The reference limits typed into
// CKXX and CKSX go to the laboratory item at once.
#pragma once

#include <QDialog>
#include <QList>

#include "stores/LabResultStore.h"

class QDateEdit;
class QTimeEdit;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
class MemTable;
} // namespace ui

class tfrmjywh : public QDialog
{
    Q_OBJECT
public:
    explicit tfrmjywh(QWidget *parent = nullptr);

    db::Query *qtemp = nullptr;
    ui::MemTable *MemTableEh1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr; // report date
    QTimeEdit *DateTimePicker2 = nullptr; // report time
    QPushButton *BitBtn4 = nullptr, *BitBtn3 = nullptr, *BitBtn2 = nullptr;

public slots:
    void formcreate();
    void bitbtn4click();
    void bitbtn3click();
    void bitbtn2click();

private:
    void limitChanged(int row, int column);
    db::LabLine lineAt(int row) const;
    QList<db::LabLine> removed; // saved lines taken off, deleted on save
};

} // namespace htsys
