// "各险种费用统计": every settlement of the period by insurance type, with the visit count
// and the main fund parts. The console embeds it.
#pragma once

#include "payment/PaymentScreen.h"

namespace htsys {

class Tfrm_xz_query : public PaymentScreen
{
    Q_OBJECT
public:
    explicit Tfrm_xz_query(QWidget *parent = nullptr);

    db::Query *ADOQuery1 = nullptr;

public slots:
    void BitBtn1Click();

private:
    bool gridReady = false;
};

} // namespace htsys
