// "历史病历": the earlier records of the patients whose name holds a text. The record editor
// puts the name into Edit1, runs the search, and after result 1 copies the texts of the
// chosen record (Memo1, Memo2, Memo5, Memo8, Edit13, Memo3) and its diagnoses (Edit2).
#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

class TFrmHistoryBingLi : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmHistoryBingLi(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr; // the name
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;
    db::Query *ADOQuery1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr, *Memo5 = nullptr, *Memo8 = nullptr,
                   *Edit13 = nullptr, *Memo3 = nullptr;
    QLineEdit *Edit2 = nullptr; // the diagnosis list

public slots:
    void FormCreate();
    void BitBtn1Click();
    void DBGridEh1CellClick();
    void BitBtn2Click();
    void BitBtn3Click();
};

} // namespace htsys
