// "拨付表2": the period's settlements by clearing province (the first two characters of the
// clearing institution, or "00" for all when summarised) and insurance type, with the total
// fee, the amount the funds pay (the fee less the cash part) and the number of settlements.
// The console embeds it on its page "拨付表二".
#pragma once

#include "payment/PaymentScreen.h"

class QComboBox;
class QLabel;

namespace htsys {

class TfrmBFB2 : public PaymentScreen
{
    Q_OBJECT
public:
    explicit TfrmBFB2(QWidget *parent = nullptr);

    QLabel *Label6 = nullptr;
    QComboBox *ComboBox4 = nullptr; // "省内省外：" 全部, 省内, 省外
    QComboBox *ComboBox5 = nullptr; // 不汇总, 汇总
    QLabel *Label7 = nullptr;       // 填报说明
    db::Query *MEHBFB = nullptr;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
};

} // namespace htsys
