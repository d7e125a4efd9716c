// The disease catalogue screen "疾病目录维护": the catalogue ka06_new (upper grid, from the
// local store when it holds it, else from the host database) beside the organisation's own
// diseases ka06_bd_new (lower grid), which the record editor's diagnosis picker offers.
#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

class TfrmJBMC : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmJBMC(QWidget *parent = nullptr);

    QComboBox *ComboBox2 = nullptr, *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn15 = nullptr, *BitBtn1 = nullptr, *BitBtn12 = nullptr, *BitBtn13 = nullptr,
                *BitBtn8 = nullptr, *BitBtn9 = nullptr, *BitBtn11 = nullptr, *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr, *BitBtn14 = nullptr, *BitBtn7 = nullptr, *BitBtn10 = nullptr,
                *BitBtn16 = nullptr, *BitBtn17 = nullptr, *BitBtn18 = nullptr;
    QProgressBar *PB = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr, *DBGridEh2 = nullptr;
    db::Query *ADOQuery1 = nullptr, *ADOQuery2 = nullptr, *ADOQuery3 = nullptr;

    // The export file: "05_疾病目录.txt" in the base folder.
    static QString exportPath();

public slots:
    void FormCreate();
    void BitBtn1Click();
    void BitBtn15Click();
    void BitBtn3Click();
    void BitBtn14Click();
    void BitBtn7Click();
    void BitBtn10Click();
    void BitBtn16Click();
    void BitBtn17Click();
    void BitBtn11Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void BitBtn18Click();
    void BitBtn12Click();
    void BitBtn13Click();
    void DBGridEh2CellClick();
    void BitBtn2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool catalogueHasRows() const;
    bool ownListHasRows() const;
    void openOwnList();
    // Reads the organisation's row of a code again into the lower list.
    void rereadOwnRow(const QString &code);
    // Gives every catalogue row in view whose name is not blank (and, with onlyBlank, whose
    // pinyin is blank) its pinyin initials; the button shows the progress.
    void fillPinyin(QPushButton *button, bool onlyBlank);
};

} // namespace htsys
