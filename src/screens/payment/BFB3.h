// "嘉兴拨付表": the fund parts of the operator's unit's settlements of the period by month
// and fund type, shown from an in-memory table. The console embeds it on its page
// "嘉兴拨付表".
#pragma once

#include "payment/PaymentScreen.h"

namespace htsys {

namespace ui {
class MemTable;
}

class TFrmBFB3 : public PaymentScreen
{
    Q_OBJECT
public:
    explicit TFrmBFB3(QWidget *parent = nullptr);

    db::Query *ADOQuery1 = nullptr; // the statement
    ui::MemTable *MEHBFB = nullptr; // its rows, as the grid shows and the report prints them

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
};

} // namespace htsys
