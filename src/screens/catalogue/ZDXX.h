// "字典下载选项": the options of the code dictionary download (1901), the download of every
// dictionary type at once ("下载全部") and the editor of dictionary types. The console
// creates it once and reads its controls after OK (result 1).
#pragma once

#include "Query.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace htsys {

class TfrmZDXX : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmZDXX(QWidget *parent = nullptr);

    QTabWidget *PageControl1 = nullptr;
    QComboBox *ComboBox1 = nullptr; // dictionary type
    QLineEdit *Edit1 = nullptr;     // area
    QDateEdit *DateTimePicker1 = nullptr;
    QComboBox *ComboBox2 = nullptr; // validity
    QLabel *Label4 = nullptr;       // progress of "下载全部"
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr;
    QLineEdit *Edit2 = nullptr, *Edit3 = nullptr; // a new type and its name
    QPushButton *BitBtn5 = nullptr, *BitBtn6 = nullptr;
    db::Query *ADOQuery1 = nullptr;

public slots:
    void FormCreate();
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace htsys
