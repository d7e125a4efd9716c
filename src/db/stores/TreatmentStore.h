// The person's enjoyed treatments as the treatment check 2001 leaves them (yb_trtinfo).
#pragma once

#include "Query.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace htsys::stores {

struct TreatmentRow
{
    QString psn_no, trt_chk_type, fund_pay_type, trt_enjymnt_flag, begndate;
    QVariant enddate; // null: open-ended
    QString trt_chk_rslt;
};

// The person's stored treatments replaced by the rows, in one transaction (as
// replacePersonRows).
bool replaceTreatments(db::Query &query, const QString &psnNo, const QList<TreatmentRow> &rows);

} // namespace htsys::stores
