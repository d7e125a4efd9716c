// "个人健康信息维护": the health profile of one patient (blood groups, twelve histories,
// height and weight), embedded by the patient file editors in their tab "患者基本健康信息".
// Its key is the patient's member id; with key 0 it shows and saves nothing. Entering a
// history lists the phrases of its kind beside it; a double click inserts one, "添加字典"
// adds one; a click in a placeholder opens the element picker, a double click in a history
// the enlarge editor.
#pragma once

#include "FieldEntries.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

class TFrm_Health : public QWidget
{
    Q_OBJECT
public:
    explicit TFrm_Health(QWidget *parent = nullptr);
    ~TFrm_Health() override;

    // The patient whose profile the page shows and saves: the member id, 0 for none.
    int key = 0;

    QComboBox *ComboBox1 = nullptr; // ABO血型
    QComboBox *ComboBox2 = nullptr; // RH血型
    // The histories 疾病史 ... 既往史, each tagged with its phrase kind.
    QList<QPlainTextEdit *> histories;
    QLineEdit *Edit11 = nullptr;         // height (cm)
    QLineEdit *Edit16 = nullptr;         // weight (kg)
    ui::DataGrid *DBGridEh1 = nullptr;   // the phrases of the history entered last
    QPlainTextEdit *Memo13 = nullptr;    // the whole text of the phrase under the cursor
    QPushButton *BitBtn1 = nullptr;      // 添加字典
    QToolButton *SpeedButton1 = nullptr; // hidden: the save
    db::Query *ADOQuery1 = nullptr;      // profile and dictionary statements
    db::Query *ADOQuery2 = nullptr;      // the phrases

    // The history with its memo number (1 to 12).
    QPlainTextEdit *memo(int number) const { return histories.value(number - 1); }
    // The history that last received the focus, or none.
    QPlainTextEdit *currentHistory() const { return current; }
    // The element picker, once a placeholder was clicked.
    QWidget *picker() const { return elementPicker; }

public slots:
    void FormCreate();
    // Loads the profile of a key (resets the page when it has none).
    void LoadHealth(int key);
    // Writes the page for the current key; key 0 writes nothing. 0 or -1 (shown).
    int SaveData();
    // Both blood groups to their first entry, every history emptied.
    void clear();
    void Memo1Enter(QPlainTextEdit *memo);
    void Memo1Click(QPlainTextEdit *memo);
    void Memo1DblClick(QPlainTextEdit *memo);
    void DBGridEh1CellClick();
    void DBGridEh1DblClick();
    void BitBtn1Click();
    void SpeedButton1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void showCurrentPhrase();
    void ShowElementPicker(QPlainTextEdit *memo, const QString &placeholder);
    // Asks for a text in the clinical name dialog; false when cancelled or not provided.
    bool askName(const QString &label, QString &text);

    QPointer<QPlainTextEdit> current;
    QPointer<QWidget> elementPicker;
    ui::FieldEntries fieldEntries; // the histories' real entries, for their phrase lists
};

// The page the patient file editors share: made by the first editor that shows its health
// tab, freed by that editor.
QPointer<TFrm_Health> &Frm_Health();

// The placeholder at a caret of a text: from the nearest "{" before the caret (no "}"
// between) to the nearest "}" from the character after it on (no "{" between), braces
// included; empty when there is none.
QString placeholderAtCaret(const QString &text, int caret);

} // namespace htsys
