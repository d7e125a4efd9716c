// "选择": the element picker. One floating window for the whole module that fills the data
// element clicked in a record text (or a vital-sign box): a value list, a keypad, a text, a
// date and time, a tooth chart or menstrual data, by the element's kind, and writes the
// result back into the text in place of the placeholder. Its openers set TargetControl,
// Placeholder, ElementKind and UnitList and call OpenElementValues (for a list or a text) and
// FillElementValue, or hand it a placeholder through OpenElementPicker, which looks the
// element up and opens its values. It is never modal; it hides after a
// value is written and when the application is left, and is freed with its owner.
#pragma once

#include "FieldEntries.h"
#include "records/ElementRules.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

class TfrmHealthSelect : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject *TargetControl READ targetControl WRITE setTargetControl)
    Q_PROPERTY(QString Placeholder MEMBER Placeholder)
    Q_PROPERTY(QString ElementKind MEMBER ElementKind)
    Q_PROPERTY(QString UnitList MEMBER UnitList)
public:
    explicit TfrmHealthSelect(QWidget *parent = nullptr);
    ~TfrmHealthSelect() override;

    // What the opener hands over.
    QPointer<QWidget> TargetControl; // the text or box written to
    QString Placeholder;             // replaced wherever it stands in the target
    QString ElementKind;             // N, MS, D, T, DT, RS, S, YW, YJ
    QString UnitList;

    QObject *targetControl() const { return TargetControl; }
    void setTargetControl(QObject *target) { TargetControl = qobject_cast<QWidget *>(target); }

    // Pages, one shown at a time.
    QTabWidget *PageControl1 = nullptr;
    // 0 value list
    QWidget *tsDoMain = nullptr;
    QLineEdit *edtSpliter = nullptr;
    QPushButton *btnDomainOk = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    db::Query *ADOQuery1 = nullptr;
    // 1 keypad
    QWidget *tsNumber = nullptr;
    QLineEdit *edtValue = nullptr;
    QComboBox *cbbUnit = nullptr;
    QToolButton *btnDigit[10] = {}; // btn0 ... btn9
    QToolButton *btnDot = nullptr, *btnAdd = nullptr, *btnDec = nullptr, *btnMul = nullptr,
                *btnDiv = nullptr, *btnResult = nullptr, *btnC = nullptr, *btnCE = nullptr;
    QPushButton *btnNumberOk = nullptr;
    QTabWidget *pgQk = nullptr;
    QWidget *ts1 = nullptr;
    QToolButton *btnQuick[8] = {}; // btn35 ... btn42
    // 2 text
    QWidget *tsMemo = nullptr;
    QPushButton *btnMemoOk = nullptr;
    QPlainTextEdit *mmoMemo = nullptr;
    // 3 date and time
    QWidget *tsDateTime = nullptr;
    QWidget *pnlDate = nullptr, *pnlTime = nullptr;
    QDateTimeEdit *dtpdate = nullptr, *dtptime = nullptr;
    QComboBox *cbbdate = nullptr, *cbbtime = nullptr;
    QPushButton *btnDateTimeOk = nullptr, *btnNow = nullptr;
    // 4 tooth chart
    QWidget *TabSheet1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    // 5 menstrual data
    QWidget *TabSheet2 = nullptr;
    QLineEdit *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

    db::Query *qTemp = nullptr; // the element look-up

    // The keypad's operands and flags, kept while the picker lives.
    records::Keypad keypad;

    // The page of the kind, or -1.
    int activePage() const;

public slots:
    void FormCreate();
    // Prepares the page of ElementKind for Placeholder and UnitList, sizes and shows the picker.
    void FillElementValue();
    // Looks the placeholder up as an element (or by its tooth and menstrual words), places the
    // picker by the mouse within the opener, opens the element's values and fills the page.
    // A placeholder that is neither opens nothing.
    void OpenElementPicker(QWidget *opener, QWidget *text, const QString &placeholder);
    // Opens the values of Placeholder (its value list and its text) for FillElementValue.
    void OpenElementValues();

    // value list
    void edtSpliterChange();
    void DBGridEh1DblClick();
    void btnDomainOkClick();
    // text
    void btnMemoOkClick();
    // date and time
    void cbbdateChange();
    void cbbtimeChange();
    void btnNowClick();
    void btnDateTimeOkClick();
    // keypad
    void btn1Click();
    void btnDotClick();
    void btnAddClick();
    void btnResultClick();
    void btnCClick();
    void btnCEClick();
    void btn35Click();
    void btnNumberOkClick();
    // tooth chart (its quadrants are normalised when left) and menstrual data
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildList();
    QWidget *buildKeypad();
    QWidget *buildText();
    QWidget *buildDateTime();
    QWidget *buildToothChart();
    QWidget *buildMenstrual();
    void showPage(QWidget *page, int width, int height);
    void prepareKeypad();
    void keypadChanged();
    void normaliseQuadrant(QLineEdit *field, bool left);
    ui::FieldEntries fieldEntries; // the tooth fields' real moves, for their normalising

    // The write-back rule: a memo gets every occurrence of the placeholder replaced with the
    // value, an edit box takes editValue whole; any other control nothing.
    void writeBack(const QString &value, const QString &editValue);
    // Every occurrence of the placeholder in the target's text replaced, memo or edit.
    void replaceInTarget(const QString &value);
};

} // namespace htsys
