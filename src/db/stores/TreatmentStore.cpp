#include "stores/TreatmentStore.h"

#include "Idb.h"
#include "stores/BoundText.h"

namespace htsys::stores {

bool replaceTreatments(db::Query &query, const QString &psnNo, const QList<TreatmentRow> &rows)
{
    Idb &db = Idb::instance();
    bool ok = db.Exec(query, QStringLiteral("delete from yb_trtinfo where psn_no=:psn_no"),
                      {{":psn_no", boundText(psnNo)}})
              == 0;
    const QString insert = QStringLiteral(
        "insert into yb_trtinfo(psn_no,trt_chk_type,fund_pay_type,trt_enjymnt_flag,begndate,"
        "enddate,trt_chk_rslt)values(:psn_no,:trt_chk_type,:fund_pay_type,:trt_enjymnt_flag,"
        ":begndate,:enddate,:trt_chk_rslt)");
    for (const TreatmentRow &r : rows) {
        ok = db.Exec(query, insert,
                     {{":psn_no", boundText(r.psn_no)},
                      {":trt_chk_type", boundText(r.trt_chk_type)},
                      {":fund_pay_type", boundText(r.fund_pay_type)},
                      {":trt_enjymnt_flag", boundText(r.trt_enjymnt_flag)},
                      {":begndate", boundText(r.begndate)},
                      {":enddate", boundNullable(r.enddate)},
                      {":trt_chk_rslt", boundText(r.trt_chk_rslt)}})
                 == 0
             && ok;
    }
    return ok;
}

} // namespace htsys::stores
