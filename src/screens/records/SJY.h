// "数据元": the data elements, with the value list of the multi-choice ones, from which the
// name dialog takes one to insert into its text. Opened modally; after result 1 the chosen
// element's name is ElementName.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

class TfrmSJY : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString ElementName READ elementName)
public:
    explicit TfrmSJY(QWidget *parent = nullptr);

    db::Query *ADOQuery1 = nullptr; // the elements
    ui::DataGrid *DBGridEh1 = nullptr;
    QWidget *Panel1 = nullptr; // the value list of an MS element
    db::Query *ADOQuery2 = nullptr;
    ui::DataGrid *DBGridEh2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn4 = nullptr, *BitBtn5 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;

    // The name of the current element; empty when there is none.
    QString elementName() const;

public slots:
    void FormCreate();
    void FormShow();
    void DBGridEh1CellClick();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openElements();
};

} // namespace htsys
