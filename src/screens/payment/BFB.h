// "拨付表": the application for payment from the insurance funds over a period, the
// organisation's settlements summed by insurance type into fifteen rows (three blocks of
// 310, 390, 340 and 391 with a subtotal, the third block the sum of the first two) and the
// columns of the fund parts; printed on its template and exported. On SQL Server the host's
// procedure returns the rows; every other database kind that runs the module's statements
// gets them from the same computation. The console embeds it on its page "拨付表".
#pragma once

#include "payment/PaymentScreen.h"

class QComboBox;
class QLabel;

namespace htsys {

namespace ui {
class MemTable;
}

class TfrmBFB : public PaymentScreen
{
    Q_OBJECT
public:
    explicit TfrmBFB(QWidget *parent = nullptr);

    QLabel *Label6 = nullptr;
    QComboBox *ComboBox4 = nullptr;    // "省内省外：", shown while "省异地" is chosen
    ui::MemTable *ADOQuery1 = nullptr; // the table the grid shows and the report prints

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void ComboBox3Change();
    // The table of the period computed from the settlements and their fund parts.
    void BuildPaymentTableLocal();

private:
    void buildFromProcedure();
};

} // namespace htsys
