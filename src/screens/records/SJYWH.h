// "数据元维护": adds one data element: its name as written in a record text (put between
// braces unless it has its delimiters), its kind and its unit list. Opened modally by the
// element browser, which reads the elements again after result 1.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}

class TfrmSJYWH : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSJYWH(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1 = nullptr; // the name
    QComboBox *ComboBox1 = nullptr;  // the kind
    QLineEdit *Edit1 = nullptr;      // the unit list
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    db::Query *qTemp = nullptr;

public slots:
    void FormCreate();
    void BitBtn1Click();
    void BitBtn2Click();
};

} // namespace htsys
