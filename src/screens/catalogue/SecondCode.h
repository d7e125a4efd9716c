// The code dictionary screen "二级代码维护": the categories of yb_dmzdhz and the codes of each
// category in yb_dmzd_new, edited in an in-memory list and written only by "保存", in one
// transaction. The console embeds it and also opens it as the editor of the insurance types
// that take part in reconciliation.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QEventLoop;
class QLineEdit;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
class MemTable;
} // namespace ui

class TfrmSecondCode : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSecondCode(QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr;
    ui::MemTable *MemTableEh1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    QWidget *Panel2 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
    QPushButton *BitBtn4 = nullptr, *BitBtn5 = nullptr;
    QPushButton *BitBtn3 = nullptr, *btn1 = nullptr, *btn2 = nullptr, *BitBtn2 = nullptr,
                *BitBtn8 = nullptr;
    QPushButton *btn3 = nullptr, *btn4 = nullptr, *btn5 = nullptr, *btn6 = nullptr;
    QCheckBox *CheckBox2 = nullptr, *CheckBox1 = nullptr;

    // The category panel's mode (its tag): 1 add, 2 edit, 0 hidden.
    int panelMode() const { return panelTag; }
    // Chooses the category with the code and loads its codes; false when it is not listed.
    bool selectCategory(const QString &code);
    // The dialog use by the console: the category fixed, "保存" saves and closes.
    void useAsDialog(const QString &category);
    // Shows the screen modally; 1 when closed by a successful save, else 0.
    int ShowModal();
    // Appends an empty code row to the list (also the Insert key in the grid).
    void appendCodeRow();

public slots:
    void FormCreate();
    void ComboBox1Change(int index);
    void BitBtn3Click();
    void btn2Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void btn1Click();
    void BitBtn2Click();
    void BitBtn8Click();
    void CheckBox2Click(bool checked);
    void btn3Click();
    void btn4Click();
    void btn5Click();
    void btn6Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void openPanel(int mode);
    void closePanel();
    QString chosenCategory() const;
    // Writes the rows of the list; true when they were saved.
    bool saveCodes();
    void exportRows(bool categories);
    void importRows(bool categories);

    db::Query *ADOQuery1 = nullptr;
    int panelTag = 0;
    QEventLoop *modalLoop = nullptr;
    int modalResult = 0;
};

// Opens the code dictionary on the insurance types as a modal dialog (with a dialog
// responder installed, the responder answers for it). 1 when the types were saved.
int ShowInsuranceTypeEditor(QWidget *owner);

} // namespace htsys
