/*
 * Replaces a person's stored treatment-check rows (yb_trtinfo) with a new set, building one set of
 * named bindings per row for a shared insert statement and leaving the delete and the transaction
 * to replacePersonRows.
 */
#include "stores/TreatmentStore.h"

#include "stores/BoundText.h"
#include "stores/InsuredPersonStore.h"

namespace htsys::stores {

bool replaceTreatments(db::Query &query, const QString &psnNo, const QList<TreatmentRow> &rows)
{
    // One binding set per row, in the order of rows. The end date, a QVariant that is null for an
    // open-ended period, goes through boundNullable rather than boundText.
    QList<db::Bindings> values;
    for (const TreatmentRow &r : rows)
        values.append({{":psn_no", boundText(r.psn_no)},
                       {":trt_chk_type", boundText(r.trt_chk_type)},
                       {":fund_pay_type", boundText(r.fund_pay_type)},
                       {":trt_enjymnt_flag", boundText(r.trt_enjymnt_flag)},
                       {":begndate", boundText(r.begndate)},
                       {":enddate", boundNullable(r.enddate)},
                       {":trt_chk_rslt", boundText(r.trt_chk_rslt)}});
    return replacePersonRows(
        query, QStringLiteral("yb_trtinfo"), psnNo,
        QStringLiteral(
            "insert into yb_trtinfo(psn_no,trt_chk_type,fund_pay_type,trt_enjymnt_flag,begndate,"
            "enddate,trt_chk_rslt)values(:psn_no,:trt_chk_type,:fund_pay_type,:trt_enjymnt_flag,"
            ":begndate,:enddate,:trt_chk_rslt)"),
        values);
}

} // namespace htsys::stores
