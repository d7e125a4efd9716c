// "检查记录维护": the report of one prescribed examination of a visit. The caller fills the
// site and flag lists (TXMBM items), the report text, date and time, VisitNo and DetailNo;
// "保存" keeps one report per visit and detail number and closes with 1 only once written.
#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

namespace htsys {

namespace db {
class Query;
}

class TfrmJCJLWH : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString VisitNo MEMBER VisitNo)
    Q_PROPERTY(QString DetailNo MEMBER DetailNo)
public:
    explicit TfrmJCJLWH(QWidget *parent = nullptr);

    QString VisitNo, DetailNo;
    QComboBox *ComboBox1 = nullptr; // examination site
    QDateEdit *DateTimePicker3 = nullptr;
    QTimeEdit *DateTimePicker4 = nullptr;
    QPlainTextEdit *Memo1 = nullptr; // report text
    QComboBox *ComboBox2 = nullptr;  // abnormal flag
    QPushButton *BitBtn4 = nullptr, *BitBtn1 = nullptr;
    db::Query *qTemp = nullptr;

public slots:
    void FormCreate();
    void BitBtn4Click();
    void BitBtn1Click();
};

} // namespace htsys
