// "数据下载版本号选择": the version from which a catalogue version file is downloaded again.
// The caller sets CatalogueTag (the catalogue number less 1300) and UseHilist (0 the
// catalogue tables, 1 the merged catalogue) before showing it, and after OK (result 1)
// takes field 0 of ado_XZ's current row ("0" when the list is empty).
#pragma once

#include "Query.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace htsys {

namespace ui {
class DataGrid;
}

class Tfrm_sct_ver : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_sct_ver(QWidget *parent = nullptr);

    int CatalogueTag = 0;
    int UseHilist = 0;

    db::Query *ado_XZ = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    // The version of the current row, "0" when there is none.
    QString chosenVersion() const;

public slots:
    void FormCreate();
    void FormShow();
    void ComboBox1Change();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool shown = false;
};

} // namespace htsys
