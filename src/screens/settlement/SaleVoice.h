// "明细": the batch lines of one host sale, placed in a panel by the settlement list and the
// sales detail screen. There is one such form in the module (SaleVoiceForm).
#pragma once

#include "BaseForms.h"

#include <QPointer>

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

class TFrmSaleVoice : public Tf_base
{
    Q_OBJECT
public:
    explicit TFrmSaleVoice(QWidget *parent = nullptr);

    // Shows the batch lines of the sale whose td_sale_head.jylsh is Jylsh.
    void LoadSaleVoiceLines(const QString &Jylsh);

    db::Query *ADOQuery1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;

public slots:
    void FormCreate() override;
};

// The module's one "明细" form, made on first use; it frees itself when closed.
TFrmSaleVoice *saleVoiceForm();
// Places the form in the panel, filling it, with the batch lines of the sale; shows both.
void showSaleVoiceIn(QWidget *panel, const QString &jylsh);

} // namespace htsys
