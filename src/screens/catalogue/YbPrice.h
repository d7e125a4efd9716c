// The payment-price screen "医保支付价查询": the unit's insured goods beside the payment
// limit of the merged catalogue and a suggested retail price, with the sync of the prices
// to the limit, the price import from a workbook and one goods' price adjustment.
#pragma once

#include "stores/PaymentPriceStore.h"
#include "widgets/DataGrid.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace htsys {

class TFrmYbPrice : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmYbPrice(QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr;
    QPushButton *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn5 = nullptr, *btn3 = nullptr,
                *BitBtn6 = nullptr, *BitBtn1 = nullptr, *btn2 = nullptr;
    QCheckBox *CheckBox2 = nullptr, *CheckBox1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    QWidget *pnl1 = nullptr;
    QProgressBar *PB = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    db::Query *ADOQuery1 = nullptr, *ADOQuery2 = nullptr, *qtemp = nullptr;

    // How the 现零售价 cell of a list row is painted: red and bold above a positive limit's
    // suggested price, green and bold below the suggested price.
    ui::RowStyle priceCellStyle(int row) const;

    // Rows per statement of the sync.
    static constexpr int SyncBatch = 300;

public slots:
    void FormCreate();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn5Click();
    void btn3Click();
    void bitZLXMClick();
    void BitBtn6Click();
    void BitBtn1Click();

private:
    // The factor of 同步支付价倍率 (1 when it is not a number).
    Decimal factor() const;
    bool listHasRows() const;

    stores::PriceListFilter listFilter;
};

} // namespace htsys
