// The drug-to-disease link screen "药品与疾病对应": the valid diseases of the catalogue, the
// organisation's insured goods with the disease of their insurance code prefix, and the
// further diseases of the current goods' prefix.
#pragma once

#include "BaseForms.h"
#include "stores/DrugDiseaseStore.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace htsys {

namespace ui {
class DataGrid;
class RadioGroup;
} // namespace ui

class tfrmypppjb : public Tf_base
{
    Q_OBJECT
public:
    explicit tfrmypppjb(QWidget *parent = nullptr);
    ~tfrmypppjb() override;

    QLineEdit *edit1 = nullptr, *edit2 = nullptr;
    QComboBox *combobox1 = nullptr;
    QPushButton *bitbtn2 = nullptr, *bitbtn6 = nullptr, *bitbtn1 = nullptr, *bitbtn3 = nullptr,
                *bitbtn4 = nullptr, *bitbtn5 = nullptr, *bitbtn8 = nullptr;
    ui::RadioGroup *radiogroup1 = nullptr, *radiogroup2 = nullptr;
    ui::DataGrid *dbgrideh1 = nullptr, *dbgrideh2 = nullptr, *dbgrideh3 = nullptr;
    db::Query *adoquery1 = nullptr, *adoquery2 = nullptr, *adoquery3 = nullptr,
              *adoquery4 = nullptr;

public slots:
    void FormCreate() override;
    void FormShow() override;
    void bitbtn2click();
    void bitbtn3click();
    void radiogroup1click();
    void adoquery2afterscroll();
    void bitbtn4click();
    void bitbtn5click();
    void bitbtn6click();
    void bitbtn8click();
    void bitbtn1click();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The goods list as the radio groups choose it.
    void openGoods();
    QString currentPrefix() const;

    QWidget *topBar = nullptr;
    stores::LinkedGoodsFilter goodsFilter;
};

} // namespace htsys
