// The catalogue change view "目录变更情况表": the recent changes of the insurance catalogue
// (chageprice) beside the goods of the same code, withdrawn items shown red; "处理停用品种"
// stops them in the merged catalogue. The console shows it modally after loading the change
// file, and from its menu.
#pragma once

#include <QDialog>

class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

class Tfrm_chageprice : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_chageprice(QWidget *parent = nullptr);

    ui::DataGrid *DBGridEh1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn3 = nullptr, *BitBtn2 = nullptr;
    db::Query *ADOQuery1 = nullptr, *UniQuery1 = nullptr;

    // Whether a list row is drawn red: its change, trimmed, is "停用".
    bool isStoppedRow(int row) const;

public slots:
    void FormCreate();
    void FormShow();
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool shown = false;
};

// Shows the change view modally (owner: the console) and frees it.
void ShowCatalogueChanges(QWidget *owner);

} // namespace htsys
