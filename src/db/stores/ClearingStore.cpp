/*
 * ClearingStore runs statements on yb_mzjs_gjpt and yb_clr_appy through Idb on its query. openSums
 * totals the settlements of a date range into one row. The row's field names equal
 * ApplicationColumns except clr_appy_evt_id, and it echoes the clearing type, way and month given.
 * addApplication inserts one application, binding every value as text. deleteApplication removes
 * an application by its event id, and openLatestApplications lists the newest ones.
 */
#include "stores/ClearingStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

using stores::boundText;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Shared by the insert and the listing, so both use one column order. The insert's placeholders
// follow that order too.
const char *const ApplicationColumns
    = "clr_type,clr_way,setlym,psntime,medfee_sumamt,med_sumfee,fund_appy_sum,cash_payamt,"
      "acct_pay,begndate,enddate,clr_appy_evt_id";

} // namespace

int ClearingStore::openSums(const ClearingSumsFilter &f)
{
    // count(*) counts the settlement rows, and null lzylf or ybjjzf add 0. Rows with czbz -1 are
    // left out, while a null czbz counts as 0 and is kept. The filter's type, way and month come
    // back as text columns.
    QString sql = s("select count(*) psntime,sum(ylfze) medfee_sumamt,"
                    "sum(ifnull(lzylf,0)) med_sumfee,sum(ifnull(ybjjzf,0)) fund_appy_sum,"
                    "sum(xjzf) cash_payamt,sum(acct_pay) acct_pay,"
                    "date_format(min(jsrq2),'%Y-%m-%d') begndate,"
                    "date_format(max(jsrq2),'%Y-%m-%d') enddate,"
                    "cast(:clr_type as char(20)) clr_type,cast(:clr_way as char(20)) clr_way,"
                    "cast(:setlym as char(6)) setlym"
                    " from yb_mzjs_gjpt where jsrq2 between :from and :to"
                    " and ifnull(czbz,0)<>-1");
    Bindings values{{s(":clr_type"), boundText(f.clrType)},
                    {s(":clr_way"), boundText(f.clrWay)},
                    {s(":setlym"), boundText(f.setlym)},
                    {s(":from"), boundText(f.from)},
                    {s(":to"), boundText(f.to)}};
    // With a city prefix, the first four characters of clr_optins must equal it. Without one,
    // clr_optins must equal provincialOptins exactly.
    if (!f.cityPrefix.isEmpty()) {
        sql += s(" and left(clr_optins,4)=:area");
        values << std::pair{s(":area"), boundText(f.cityPrefix)};
    } else {
        sql += s(" and clr_optins=:area");
        values << std::pair{s(":area"), boundText(f.provincialOptins)};
    }
    // The hospital condition applies in both cases.
    sql += s(" and hoscode=:hoscode");
    values << std::pair{s(":hoscode"), boundText(f.hoscode)};
    return Idb::instance().Open(query, sql, values);
}

int ClearingStore::addApplication(const ClearingApplication &a)
{
    // Every field is bound through boundText, the amounts and dates included.
    return Idb::instance().Exec(
        query,
        s("insert into yb_clr_appy(%1) values(:clr_type,:clr_way,:setlym,:psntime,"
          ":medfee_sumamt,:med_sumfee,:fund_appy_sum,:cash_payamt,:acct_pay,:begndate,"
          ":enddate,:clr_appy_evt_id)")
            .arg(s(ApplicationColumns)),
        {{s(":clr_type"), boundText(a.clr_type)},
         {s(":clr_way"), boundText(a.clr_way)},
         {s(":setlym"), boundText(a.setlym)},
         {s(":psntime"), boundText(a.psntime)},
         {s(":medfee_sumamt"), boundText(a.medfee_sumamt)},
         {s(":med_sumfee"), boundText(a.med_sumfee)},
         {s(":fund_appy_sum"), boundText(a.fund_appy_sum)},
         {s(":cash_payamt"), boundText(a.cash_payamt)},
         {s(":acct_pay"), boundText(a.acct_pay)},
         {s(":begndate"), boundText(a.begndate)},
         {s(":enddate"), boundText(a.enddate)},
         {s(":clr_appy_evt_id"), boundText(a.clr_appy_evt_id)}});
}

int ClearingStore::deleteApplication(const QString &clrAppyEvtId)
{
    // Runs through execByKey, keyed by the event id.
    return stores::execByKey(query, s("delete from yb_clr_appy where clr_appy_evt_id=:id"),
                             {{s(":id"), boundText(clrAppyEvtId)}});
}

int ClearingStore::openLatestApplications()
{
    // At most 36 rows, starting at offset 0, ordered by event id descending.
    return Idb::instance().Open(
        query, s("select %1 from yb_clr_appy order by clr_appy_evt_id desc limit 0,36")
                   .arg(s(ApplicationColumns)));
}

} // namespace htsys::db
