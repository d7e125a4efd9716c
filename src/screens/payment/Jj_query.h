// The statistics by fund ("各类基金统计表"): the unit's settlements of the period cleared in
// the organisation's own pooling area, by the unit's area and institution, the person's
// insured area, the insurance type and the medical type, with the head count, the visit count
// and every fund part; exported, never printed. The console embeds it.
#pragma once

#include "payment/PaymentScreen.h"

namespace htsys {

class Tfrm_jj_query : public PaymentScreen
{
    Q_OBJECT
public:
    explicit Tfrm_jj_query(QWidget *parent = nullptr);

    db::Query *ADOQuery1 = nullptr;

public slots:
    void BitBtn1Click();

private:
    bool gridReady = false;
};

} // namespace htsys
