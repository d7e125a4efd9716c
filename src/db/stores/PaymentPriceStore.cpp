/*
 * Builds and runs the payment-price screen's statements through Idb, choosing between SQL Server
 * syntax and the other dialect's (ifnull, length, backquoted names). The price list is one
 * statement assembled from the filter. The write functions bind prices as text of Decimals
 * rescaled to two places. syncPrices and adjustPrice run their statements in one Idb transaction,
 * so the unit's and the organisation's prices change together.
 */
#include "stores/PaymentPriceStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

#include <QStringList>

namespace htsys::stores {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

bool sqlServer()
{
    return currentDialect() == db::Dialect::SqlServer;
}

// :uid is always bound, while :kind and :gid are bound only under the same tests priceListSql uses
// to add their clauses, so a change to one must be matched in the other.
db::Bindings listValues(const PriceListFilter &filter)
{
    db::Bindings values{{s(":uid"), filter.uid}};
    if (!filter.kind.isEmpty())
        values.append({s(":kind"), boundText(filter.kind)});
    if (filter.gid >= 0)
        values.append({s(":gid"), filter.gid});
    return values;
}

} // namespace

QString priceListSql(const PriceListFilter &filter)
{
    const bool server = sqlServer();
    const QString isnull = server ? s("isnull") : s("ifnull");
    QString sql = s("select a.gid,a.goodsno,a.comname,a.mname,a.barcode,c.hilist_pric_uplmt_amt "
                    "支付价,e.cname ");
    // Without stock, amount is the constant 0.00 and the cost comes from the goods row; with
    // stock, both come from the kc subquery joined below.
    sql += filter.showStock ? s(",kc.amount,kc.inprice costprice") : s(",0.00 amount,a.costprice");
    sql += s(",depo.quoteprice,depo.min_outprice,a.unit,a.spec,a.ybcode,a.prod_area,"
             "manu.manu_name ");
    // jylsj is the limit times 1.15 for a retail pharmacy and the limit itself otherwise: a limit
    // of 10.00 gives 11.50 or 10.00.
    sql += s(",cast(c.hilist_pric_uplmt_amt*%1 as decimal(12,2)) as jylsj")
               .arg(filter.retailPharmacy ? s("1.15") : s("1.00"));
    // isyb is a fixed label when the catalogue name is null or empty and an empty text otherwise;
    // the two branches differ only in len versus length.
    sql += server ? s(" ,c.hilist_name,case len(isnull(c.hilist_name,'')) when 0 then '非浙江' "
                      "else '' end as isyb ")
                  : s(" ,c.hilist_name,case length(ifnull(c.hilist_name,'')) when 0 then "
                      "'非浙江' else '' end as isyb ");
    sql += s(",depo.xstc  from tr_matecode a inner join yb_ybml c on c.hilist_code=a.ybcode "
             " left join tr_matecode_ext b on b.gid=a.gid "
             " inner join tr_matedepo depo on depo.gid=a.gid and depo.uid=:uid "
             " left join tc_position e on e.id=a.model and e.state=3 ");
    sql += server ? s(" left join qv_manufacturers manu on manu.[mid]=a.prod_uid ")
                  : s(" left join qv_manufacturers manu on manu.`mid`=a.prod_uid ");
    // kc sums each goods' batches of the unit that have a positive amount; because kc.amount>0 is
    // also required below, goods with no such batch drop out even though the join is a left join.
    if (filter.showStock)
        sql += s(" left join (select uid,gid,sum(amount) amount,max(inprice) inprice from "
                 "tr_matedepobatch where uid=:uid and amount>0 group by uid,gid) kc on "
                 "kc.gid=a.gid ");
    sql += s(" where %1(a.ybcode,'')<>'' and depo.uid=:uid ").arg(isnull);
    if (!filter.kind.isEmpty())
        sql += s(" and b.medic_type=:kind");
    // A null limit reads as 0, so goods without a positive limit are never listed as over it.
    if (filter.overLimit)
        sql += s(" and (depo.quoteprice>%1(c.hilist_pric_uplmt_amt,0) and "
                 "%1(c.hilist_pric_uplmt_amt,0)>0)")
                   .arg(isnull);
    if (filter.showStock)
        sql += s(" and kc.amount>0 ");
    if (filter.gid >= 0)
        sql += s(" and a.gid=:gid");
    return sql;
}

int openPriceList(db::Query &query, const PriceListFilter &filter)
{
    return Idb::instance().Open(query, priceListSql(filter), listValues(filter));
}

int backupUnitPrices(db::Query &query, int uid)
{
    Idb &db = Idb::instance();
    const db::Bindings unit{{s(":uid"), uid}};
    const QString insert = s("insert into tr_matecode_zfj(orgid,uid,gid,quoteprice,min_outprice,"
                             "bj) select orgid,uid,gid,quoteprice,min_outprice,0 from tr_matedepo "
                             "where gid not in(select gid from tr_matecode_zfj where uid=:uid) "
                             "and uid=:uid");
    // When the backup table exists, only goods not yet in it are copied, so each goods keeps its
    // first backup. On SQL Server, select into makes and fills the table in one step; otherwise
    // the table is created with a uid,gid index and then filled by the same insert.
    if (TableExists(s("tr_matecode_zfj"), s("IsUserTable")))
        return db.Exec(query, insert, unit);
    if (sqlServer())
        return db.Exec(query,
                       s("select orgid,uid,gid,quoteprice,min_outprice,cast(0 as int) bj into "
                         "tr_matecode_zfj from tr_matedepo where uid=:uid"),
                       unit);
    // The table holds the prices before the first sync: made with the columns of the prices.
    if (db.Exec(query, s("create table tr_matecode_zfj(orgid int,uid int,gid int,quoteprice "
                         "decimal(12,4),min_outprice decimal(12,4),bj int,key "
                         "ix_tr_matecode_zfj_uid_gid(uid,gid))"))
        != 0)
        return -1;
    return db.Exec(query, insert, unit);
}

int syncPrices(db::Query &query, int orgid, int uid, const QList<SyncedPrice> &batch)
{
    // An empty batch returns 0 without a statement, which would otherwise have no rows after
    // values.
    if (batch.isEmpty())
        return 0;
    QStringList unitRows, orgRows;
    db::Bindings unitValues{{s(":orgid"), orgid}, {s(":uid"), uid}};
    db::Bindings orgValues{{s(":orgid"), orgid}};
    // Row i uses :g<i> and :p<i>, with :p<i> given for both quoteprice and min_outprice. For two
    // goods the unit text ends "(:orgid,:uid,:g0,:p0,:p0,'',1),(:orgid,:uid,:g1,:p1,:p1,'',1)".
    // Each value goes into both lists because each table gets its own statement.
    for (int i = 0; i < batch.size(); ++i) {
        const QString n = QString::number(i);
        unitRows << s("(:orgid,:uid,:g%1,:p%1,:p%1,'',1)").arg(n);
        orgRows << s("(:orgid,:g%1,:p%1,:p%1,'',1)").arg(n);
        const QString price = batch.at(i).price.rescaled(2).toString();
        for (db::Bindings *values : {&unitValues, &orgValues}) {
            values->append({s(":g") + n, batch.at(i).gid});
            values->append({s(":p") + n, price});
        }
    }
    // For rows whose key already exists, only the two prices are replaced; area and state keep
    // their old values.
    const QString update = s(" on duplicate key update quoteprice=values(quoteprice),"
                             "min_outprice=values(min_outprice);");
    const QString unitSql = s("insert into tr_matedepo(orgid,uid,gid,quoteprice,min_outprice,area,"
                              "state)values")
                            + unitRows.join(QLatin1Char(',')) + update;
    const QString orgSql = s("insert into tr_matecode_inpolicy(orgid,gid,quoteprice,min_outprice,"
                             "area,state)values")
                           + orgRows.join(QLatin1Char(',')) + update;
    Idb &db = Idb::instance();
    return db.InTransaction(query, [&] {
        return db.Exec(query, unitSql, unitValues) == 0 && db.Exec(query, orgSql, orgValues) == 0;
    });
}

int setPriceOfCode(db::Query &query, const QString &code, const Decimal &price)
{
    return execByKey(query, s("update tr_matecode set quoteprice=:price where ybcode=:code"),
                     {{s(":code"), boundText(code)}},
                     {{s(":price"), price.rescaled(2).toString()}});
}

// salePrice goes to quoteprice, memberPrice to min_outprice and commission to xstc in both tables.
// The history row's oper_date and cw_date use the dialect's current-time function, while the price
// statements use now() as written.
int adjustPrice(db::Query &query, const PriceAdjustment &a)
{
    const QString now = sqlServer() ? s("getdate()") : s("now()");
    const db::Bindings prices{{s(":orgid"), a.orgid},
                              {s(":uid"), a.uid},
                              {s(":gid"), a.gid},
                              {s(":sale"), a.salePrice.rescaled(2).toString()},
                              {s(":member"), a.memberPrice.rescaled(2).toString()},
                              {s(":commission"), a.commission.rescaled(2).toString()}};
    const QString unitSql
        = s("insert into tr_matedepo(orgid,uid,gid,quoteprice,min_outprice,xstc,area,state,"
            "editdate)values(:orgid,:uid,:gid,:sale,:member,:commission,'',1,now()) on duplicate "
            "key update quoteprice=values(quoteprice),min_outprice=values(min_outprice),"
            "xstc=values(xstc),editdate=values(editdate)");
    const QString orgSql
        = s("insert into tr_matecode_inpolicy(orgid,gid,quoteprice,min_outprice,xstc,area,state,"
            "editdate)values(:orgid,:gid,:sale,:member,:commission,'',1,now()) on duplicate key "
            "update quoteprice=values(quoteprice),min_outprice=values(min_outprice),"
            "xstc=values(xstc),editdate=values(editdate)");
    const QString historySql
        = s("insert into td_pricchan_his(gid,orgid,uid,old_num,amount,oper_date,price_sort,"
            "oldprice,newprice,writeman,fileno,memo,cw_date,scflag,itemid)values(:gid,:orgid,:uid,"
            ":stamp,:stock,%1,0,:old,:sale,:writeman,'',:memo,%1,0,0)")
              .arg(now);
    db::Bindings history = prices;
    history.append({s(":stamp"), boundText(a.stamp)});
    history.append({s(":stock"), a.stock.toString()});
    // A blank old price is stored as NULL; stock is bound as its decimal text, without rescaling.
    history.append({s(":old"), a.oldPrice.trimmed().isEmpty() ? QVariant() : QVariant(a.oldPrice)});
    history.append({s(":writeman"), boundText(a.operatorName)});
    history.append({s(":memo"), boundText(a.memo)});
    Idb &db = Idb::instance();
    // The statements run in order, and && skips the later ones after the first failure, so the
    // lambda returns false to InTransaction.
    return db.InTransaction(query, [&] {
        return db.Exec(query, unitSql, prices) == 0 && db.Exec(query, orgSql, prices) == 0
               && db.Exec(query, historySql, history) == 0;
    });
}

} // namespace htsys::stores
