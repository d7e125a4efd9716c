// "目录下载条件": the options of the paged catalogue downloads. The console creates it once,
// presets a few controls before each download and reads them after OK (result 1).
#pragma once

#include "Query.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace htsys {

class TfrmMLXZOpt : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMLXZOpt(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr; // query date, sent only while CheckBox1 is ticked
    QCheckBox *CheckBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;           // insurance code
    QLineEdit *Edit3 = nullptr;           // name
    QLineEdit *Edit4 = nullptr;           // pinyin initials
    QComboBox *ComboBox5 = nullptr;       // vali_flag
    QLineEdit *Edit2 = nullptr;           // area code
    QDateEdit *DateTimePicker2 = nullptr; // update time
    QLineEdit *Edit5 = nullptr;           // first page
    QLineEdit *Edit6 = nullptr;           // page size
    QCheckBox *CheckBox2 = nullptr;       // stop after the first page
    QTabWidget *PageControl1 = nullptr;   // pages "1317", "1318", "1319"
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr,
              *ComboBox4 = nullptr;                       // page 1317
    QComboBox *ComboBox8 = nullptr, *ComboBox9 = nullptr; // page 1318
    QComboBox *ComboBox6 = nullptr, *ComboBox7 = nullptr; // page 1319
    QCheckBox *CheckBox3 = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label10 = nullptr, *Label12 = nullptr, *Label19 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    db::Query *ADOQuery1 = nullptr;

    // Shows the page of the download ("1317", "1318" or "1319").
    void showPage(const QString &name);

public slots:
    void FormCreate();
    void CheckBox3Click();
    void BitBtn1Click();
    void BitBtn2Click();
};

} // namespace htsys
