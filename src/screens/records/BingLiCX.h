// "电子病历查询": the insured person's case records (admissions with diagnoses, allergies,
// chief complaint and present illness) and the chief complaint and present illness the record
// editor takes over after result 1 (Memo1, Memo2), which the operator may also type.
#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace htsys {

namespace ui {
class DataGrid;
class MemTable;
} // namespace ui

class TfrmBingLiCX : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString PsnNo MEMBER PsnNo)
public:
    explicit TfrmBingLiCX(QWidget *parent = nullptr);

    QString PsnNo; // the insured person
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QComboBox *ComboBox1 = nullptr; // download kind
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;
    ui::MemTable *MemTableEh1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    QLineEdit *Edit[15] = {}; // Edit1 ... Edit14 (index 0 unused)
    QComboBox *ComboBox2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr;

public slots:
    void FormCreate();
    void DBGridEh1CellClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
};

} // namespace htsys
