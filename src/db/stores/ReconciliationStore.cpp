/*
 * Reads and writes the settlement rows of yb_mzjs_gjpt, the reconciliation outcomes of yb_dz_gjpt
 * and the insurance type rows of yb_dmzd_new through Idb on the caller's query, with values bound.
 * openTotals sums settlements per active insurance type and clearing type for a city side, a
 * province side or both; openDetailList and openCrossRegionList list single settlements. Rows with
 * czbz -1, set by markReversedAtCentre or setRemoved, drop out of the totals and the cross-region
 * list. Centre rows are matched to local settlements by message id (yylsh) or, when there is none,
 * by settlement id (jslsh), the two columns recordCentreSettlement fills.
 */
#include "stores/ReconciliationStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

using stores::boundAmount;
using stores::boundText;
using stores::execByKey;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// What names the local settlement of a centre row: its message id, or its settlement id
// when the centre gave no message id.
struct CentreRowKey
{
    // When a message id is present, the row is found by yylsh; only when keyMissing says it is
    // absent does the settlement id on jslsh name the row. If both are missing, value holds the
    // missing setlId, which hasSettlementOfCentreRow checks again.
    CentreRowKey(const QString &msgid, const QString &setlId)
        : column(stores::keyMissing(msgid) ? s("jslsh") : s("yylsh"))
        , value(boundText(stores::keyMissing(msgid) ? setlId : msgid))
    {}
    QString column;
    QVariant value;
};

// The settlements of the period a choice takes (the condition after "where").
QString refundCondition(RefundChoice choice)
{
    // The text is appended right after the jsrq2 range in totalsSelect. NoRefunds keeps positive
    // totals whose tfbz is not '1' (null counts as ''); OnlyRefunds keeps only tfbz '1'; All adds
    // nothing.
    switch (choice) {
    case RefundChoice::NoRefunds:
        return s(" and ylfze>0 and ifnull(tfbz,'')<>'1'");
    case RefundChoice::OnlyRefunds:
        return s(" and ifnull(tfbz,'')='1'");
    case RefundChoice::All:
        break;
    }
    return QString();
}

// The totals of one clearing institution. Every placeholder appears once: side names them
// (":optins_c", ":begin_c" ...). A value bound in a select list is cast to a text of known
// length (the driver fetches no row of a result column of unknown type). Every active
// insurance type gives a row, with zero sums when it has no settlements.
QString totalsSelect(RefundChoice choice, const QString &side)
{
    // The left join from the active insutype dictionary rows is what yields the zero rows. The
    // inner sums take only settlements in the day range whose clr_optins begins with the side's
    // four-character prefix, that belong to this hoscode and that are not marked czbz -1. For side
    // "c", %1 turns :clr_%1 into :clr_c.
    return s("select a.dmsb insutype,ifnull(b.clr_type,cast(:clr_%1 as char(20))) clr_type,"
             "ifnull(b.medfee_sumamt,0) medfee_sumamt,ifnull(b.setl_optins,cast(:optins_%1 as "
             "char(20))) setl_optins,"
             "ifnull(b.fund_pay_sumamt,0) fund_pay_sumamt,ifnull(b.acct_pay,0) acct_pay,"
             "ifnull(b.fixmedins_setl_cnt,0) fixmedins_setl_cnt,"
             "cast(:from_%1 as char(10)) stmt_begndate,cast(:to_%1 as char(10)) stmt_enddate,0 "
             "dzzt,convert(null,char(300)) msg"
             " from yb_dmzd_new a left join ("
             "select insutype,clr_type,sum(ylfze) medfee_sumamt,cast(:optins2_%1 as char(20)) "
             "setl_optins,"
             "sum(ybjjzf) fund_pay_sumamt,sum(acct_pay) acct_pay,count(1) fixmedins_setl_cnt"
             " from yb_mzjs_gjpt where jsrq2 between :begin_%1 and :end_%1%2"
             " and left(clr_optins,4)=:prefix_%1 and ifnull(czbz,0)<>-1 and hoscode=:hoscode_%1"
             " group by insutype,clr_type"
             ") b on b.insutype=a.dmsb where a.dmlb='insutype' and a.state=1")
        .arg(side, refundCondition(choice));
}

} // namespace

int ReconciliationStore::openTotals(const TotalsRequest &r)
{
    // The bindings and select parts of each side taken, joined below by union.
    Bindings values;
    QStringList parts;
    auto side = [&](const QString &name, const QString &optins) {
        parts << totalsSelect(r.refunds, name);
        // Builds the placeholder name the select used, e.g. key "begin" on side "p" gives
        // ":begin_p".
        const auto bind = [&](const char *key, const QVariant &value) {
            values.append({s(":") + s(key) + s("_") + name, value});
        };
        // defaultClrType fills clr_type for insurance types that have no settlements.
        bind("clr", boundText(r.defaultClrType));
        bind("optins", boundText(optins));
        bind("from", boundText(r.from));
        bind("to", boundText(r.to));
        bind("optins2", boundText(optins));
        // The range bounds are the day texts with the first and last second appended, bound as
        // plain strings.
        bind("begin", r.from + s(" 00:00:00"));
        bind("end", r.to + s(" 23:59:59"));
        // The clearing institution's first four characters, compared with left(clr_optins,4).
        bind("prefix", boundText(optins.left(4)));
        bind("hoscode", boundText(r.hoscode));
    };
    // Province takes only the p side and City only the c side; any other scope takes both, city
    // first.
    if (r.scope != ClearingScope::Province)
        side(s("c"), r.cityOptins);
    if (r.scope != ClearingScope::City)
        side(s("p"), r.provinceOptins);
    // The outer select orders the union of the sides by institution, insurance type and clearing
    // type.
    const QString sql = s("select * from (") + parts.join(s(" union "))
                        + s(") t order by setl_optins,insutype,clr_type");
    return Idb::instance().Open(query, sql, values);
}

int ReconciliationStore::openDetailList(const QString &from, const QString &to, bool withoutRefunds,
                                        const QString &clrType, const QString &clrOptins,
                                        const QString &hoscode)
{
    // The refund flag is 1 for a negative total or for tfbz '1', e.g. ylfze -50 with tfbz '0'
    // gives 1. When refunds are filtered out, every remaining row would be 0, so the constant 0 is
    // selected instead.
    const QString flag
        = withoutRefunds
              ? s("0 refd_setl_flag")
              : s("case when ylfze<0 then 1 else case tfbz when '1' then 1 else 0 end end "
                  "refd_setl_flag");
    const QString refunds = withoutRefunds ? s(" and ylfze>0 and ifnull(tfbz,'')<>'1'") : QString();
    // Unlike the totals, rows with czbz -1 are listed here, with czbz shown, and the clearing
    // institution is matched whole rather than by prefix.
    const QString sql
        = s("select jslsh setl_id,mdtrt_id,grbh psn_no,ylfze medfee_sumamt,ybjjzf fund_pay_sumamt,"
            "acct_pay acct_pay,%1,ifnull(czbz,0) czbz from yb_mzjs_gjpt"
            " where jsrq2 between :begin and :end and clr_type=:clr and clr_optins=:optins%2"
            " and hoscode=:hoscode order by jsrq2,jslsh")
              .arg(flag, refunds);
    return Idb::instance().Open(query, sql,
                                {{s(":begin"), from + s(" 00:00:00")},
                                 {s(":end"), to + s(" 23:59:59")},
                                 {s(":clr"), boundText(clrType)},
                                 {s(":optins"), boundText(clrOptins)},
                                 {s(":hoscode"), boundText(hoscode)}});
}

int ReconciliationStore::openCrossRegionList(const QString &from, const QString &to,
                                             const QString &treatmentArea,
                                             const QString &poolingAreaCode, bool provincial,
                                             const QString &hoscode)
{
    // Lists settlements whose clearing institution's first four characters differ from the pooling
    // area's, newest first, with reversed rows left out. optinsPaySumamt is ylfze less xjzf with
    // nulls as 0, e.g. 100 and 30 give 70. trnsType is '1' for a positive total and '-1'
    // otherwise, zero included. With provincial set, clr_optins '339900' is also left out.
    const QString sql
        = s("select cast(:area as char(6)) mdtrtareaAdmdvs,a.clr_optins insuplcAdmdvs,"
            "a.hoscode fixmedinsNo,a.grbh psnNo,a.ylfze medfeeSumamt,"
            "ifnull(a.ylfze,0)-ifnull(a.xjzf,0) optinsPaySumamt,a.jsrq2 mdtrtSetlTime,"
            "case when a.ylfze>0 then '1' else '-1' end trnsType,a.mdtrt_id mdtrtSeq,"
            "a.jslsh setlSn,a.yylsh senderMsgId,a.yllb medType from yb_mzjs_gjpt a"
            " where a.jsrq2 between :begin and :end and left(a.clr_optins,4)<>:prefix%1"
            " and a.hoscode=:hoscode and ifnull(a.czbz,0)<>-1 order by a.jsrq2 desc")
              .arg(provincial ? s(" and a.clr_optins<>'339900'") : QString());
    return Idb::instance().Open(query, sql,
                                {{s(":area"), boundText(treatmentArea)},
                                 {s(":begin"), from + s(" 00:00:00")},
                                 {s(":end"), to + s(" 23:59:59")},
                                 {s(":prefix"), boundText(poolingAreaCode.left(4))},
                                 {s(":hoscode"), boundText(hoscode)}});
}

int ReconciliationStore::openOutcomes(const QString &hoscode, const QString &month,
                                      const QString &insutype, const QString &clearingInstitution,
                                      int uid)
{
    // The month is compared with stmt_begndate's yyyyMM text, so month must be in that form.
    QString sql = s("select * from yb_dz_gjpt where hoscode=:hoscode"
                    " and date_format(stmt_begndate,'%Y%m')=:month");
    Bindings values{{s(":hoscode"), boundText(hoscode)}, {s(":month"), boundText(month)}};
    // An empty insutype takes every insurance type; a clearing institution that is blank after
    // trimming takes every institution.
    if (!insutype.isEmpty()) {
        sql += s(" and insutype=:insutype");
        values.append({s(":insutype"), boundText(insutype)});
    }
    if (!clearingInstitution.trimmed().isEmpty()) {
        sql += s(" and left(setl_optins,4)=:optins");
        values.append({s(":optins"), boundText(clearingInstitution.trimmed().left(4))});
    }
    sql += s(" and uid=:uid order by stmt_begndate,insutype,clr_type");
    values.append({s(":uid"), uid});
    return Idb::instance().Open(query, sql, values);
}

int ReconciliationStore::hasSettlementOfCentreRow(const QString &msgid, const QString &setlId,
                                                  bool &found)
{
    found = false;
    const CentreRowKey key(msgid, setlId);
    // With neither a message id nor a settlement id nothing can match, so found stays false and no
    // query runs.
    if (stores::keyMissing(key.value))
        return 0;
    if (Idb::instance().Open(query,
                             s("select 1 from yb_mzjs_gjpt where %1=:key limit 1").arg(key.column),
                             {{s(":key"), key.value}})
        != 0)
        return -1;
    found = !query.isEmpty();
    query.close();
    return 0;
}

int ReconciliationStore::markReversedAtCentre(const QString &msgid, const QString &setlId)
{
    const CentreRowKey key(msgid, setlId);
    // The placeholder takes the column's name, giving :yylsh or :jslsh.
    if (execByKey(query, s("update yb_mzjs_gjpt set czbz=-1 where %1=:%1").arg(key.column),
                  {{QLatin1Char(':') + key.column, key.value}})
        != 0)
        return -1;
    if (stores::keyMissing(setlId))
        return 0; // no settlement id names no bill
    // The bill number is text: the mark is appended, never added as a number.
    const QString marked = currentDialect() == Dialect::SqlServer
                               ? s("isnull(num,'')+'AAAA'")
                               : s("concat(ifnull(num,''),'AAAA')");
    return execByKey(query, s("update qv_ybhead set num=%1 where billno=:billno").arg(marked),
                     {{s(":billno"), boundText(setlId)}});
}

int ReconciliationStore::setRemoved(const QString &setlId, bool removed)
{
    // czbz -1 removes the settlement from the totals and the cross-region list; 0 puts it back.
    return execByKey(query, s("update yb_mzjs_gjpt set czbz=:czbz where jslsh=:setl"),
                     {{s(":setl"), boundText(setlId)}}, {{s(":czbz"), removed ? -1 : 0}});
}

int ReconciliationStore::recordCentreSettlement(const CentreSettlement &r)
{
    Idb &db = Idb::instance();
    const Bindings setl{{s(":setl"), boundText(r.setlId)}};
    // The settlement table has no key on the settlement id: the row is looked for first.
    return db.InTransaction(query, [&] {
        // for update holds the found row until the transaction ends, so the check and the write
        // below see the same state.
        if (db.Open(query, s("select _id from yb_mzjs_gjpt where jslsh=:setl for update"), setl)
            != 0)
            return false;
        const bool exists = !query.isEmpty();
        query.close();
        // A known settlement only takes the new insurance type, and its czbz goes back to 0, which
        // clears a reversal mark.
        if (exists)
            return execByKey(query,
                             s("update yb_mzjs_gjpt set insutype=:insutype,czbz=0 where "
                               "jslsh=:setl"),
                             setl, {{s(":insutype"), boundText(r.insutype)}})
                   == 0;
        // yllb is filled with clrType and jzlsh with mdtrtId, the same values as clr_type and
        // mdtrt_id. Amounts go in as bound text, and czbz starts at 0.
        return db.Exec(query,
                       s("insert into yb_mzjs_gjpt(uid,orgid,jslsh,mdtrt_id,grbh,ylfze,acct_pay,"
                         "ybjjzf,clr_type,clr_optins,jsrq2,tfbz,hoscode,yllb,jzlsh,num,yylsh,"
                         "insutype,czbz) values(:uid,:orgid,:setl,:mdtrt,:psn,:medfee,:acct,"
                         ":fund,:clr,:optins,:day,:tfbz,:hoscode,:yllb,:jzlsh,:num,:msgid,"
                         ":insutype,0)"),
                       {{s(":uid"), r.uid},
                        {s(":orgid"), r.orgid},
                        {s(":setl"), boundText(r.setlId)},
                        {s(":mdtrt"), boundText(r.mdtrtId)},
                        {s(":psn"), boundText(r.psnNo)},
                        {s(":medfee"), boundText(r.medfee)},
                        {s(":acct"), boundText(r.acctPay)},
                        {s(":fund"), boundText(r.fundPay)},
                        {s(":clr"), boundText(r.clrType)},
                        {s(":optins"), boundText(r.clrOptins)},
                        {s(":day"), boundText(r.settledOn)},
                        {s(":tfbz"), boundText(r.refundFlag)},
                        {s(":hoscode"), boundText(r.hoscode)},
                        {s(":yllb"), boundText(r.clrType)},
                        {s(":jzlsh"), boundText(r.mdtrtId)},
                        {s(":num"), boundText(r.num)},
                        {s(":msgid"), boundText(r.msgid)},
                        {s(":insutype"), boundText(r.insutype)}})
               == 0;
    });
}

int ReconciliationStore::unitNumber(int uid, QString &unitNo)
{
    unitNo.clear();
    if (Idb::instance().Open(query, s("select unit_no from tr_unit where uid=:uid"),
                             {{s(":uid"), uid}})
        != 0)
        return -1;
    // An unknown uid leaves unitNo empty and still returns 0.
    if (!query.isEmpty())
        unitNo = query.field(s("unit_no")).asString();
    query.close();
    return 0;
}

int ReconciliationStore::ensureStatusColumn()
{
    // The column is added only once. Rows that existed before it get dzzt 1, while storeOutcome
    // writes whatever status it is given.
    if (ColumnExists(s("yb_dz_gjpt"), s("dzzt")))
        return 0;
    Idb &db = Idb::instance();
    if (db.Exec(query, s("alter table yb_dz_gjpt add dzzt int")) != 0)
        return -1;
    return db.Exec(query, s("update yb_dz_gjpt set dzzt=1 where dzzt is null"));
}

int ReconciliationStore::storeOutcome(const StatementOutcome &o)
{
    Idb &db = Idb::instance();
    const Bindings key{{s(":hoscode"), boundText(o.hoscode)},
                       {s(":insutype"), boundText(o.insutype)},
                       {s(":begin"), boundText(o.begin)},
                       {s(":clr"), boundText(o.clrType)},
                       {s(":prefix"), boundText(o.setlOptins.left(4))},
                       {s(":uid"), o.uid}};
    // Delete then insert replaces any earlier outcome with the same hoscode, insurance type, begin
    // day, clearing type, institution prefix and uid.
    QString remove = s("delete from yb_dz_gjpt where hoscode=:hoscode and insutype=:insutype"
                       " and stmt_begndate=:begin and clr_type=:clr"
                       " and left(setl_optins,4)=:prefix and uid=:uid");
    Bindings removeValues = key;
    // Without replaceAcrossOrganisations, only this organisation's earlier outcome is removed;
    // with it, another organisation's row of the same key is removed too.
    if (!o.replaceAcrossOrganisations) {
        remove += s(" and orgid=:orgid");
        removeValues.append({s(":orgid"), o.orgid});
    }
    const QString insert
        = s("insert into yb_dz_gjpt(orgid,uid,hoscode,insutype,stmt_begndate,stmt_enddate,dzrq,"
            "clr_type,setl_optins,medfee_sumamt,fund_pay_sumamt,acct_pay,fixmedins_setl_cnt,dzzt)"
            " values(:orgid,:uid,:hoscode,:insutype,:begin,:end,now(),:clr,:optins,:medfee,:fund,"
            ":acct,:count,:status)");
    const Bindings insertValues{{s(":orgid"), o.orgid},
                                {s(":uid"), o.uid},
                                {s(":hoscode"), boundText(o.hoscode)},
                                {s(":insutype"), boundText(o.insutype)},
                                {s(":begin"), boundText(o.begin)},
                                {s(":end"), o.end.isEmpty() ? QVariant() : QVariant(o.end)},
                                {s(":clr"), boundText(o.clrType)},
                                {s(":optins"), boundText(o.setlOptins)},
                                {s(":medfee"), boundAmount(o.medfeeCents)},
                                {s(":fund"), boundAmount(o.fundCents)},
                                {s(":acct"), boundAmount(o.acctCents)},
                                {s(":count"), o.count},
                                {s(":status"), o.status}};
    // The delete must run first: in the other order, it would remove the row just inserted, since
    // that row matches the same key.
    return db.InTransaction(query, [&] {
        return db.Exec(query, remove, removeValues) == 0
               && db.Exec(query, insert, insertValues) == 0;
    });
}

int ReconciliationStore::cutInsuranceTypesBack()
{
    Idb &db = Idb::instance();
    // Every insurance type is switched off, then only the four listed codes are switched on again,
    // so the listed ones end up active.
    if (db.Exec(query, s("update yb_dmzd_new set state=0 where dmlb='insutype'")) != 0)
        return -1;
    return db.Exec(query, s("update yb_dmzd_new set state=1 where dmlb='insutype'"
                            " and dmsb in('310','340','390','391')"));
}

int ReconciliationStore::restoreDefaultInsuranceTypes()
{
    Idb &db = Idb::instance();
    // on duplicate key update reactivates the '310' row when the insert meets an existing key,
    // instead of failing.
    if (db.Exec(query, s("insert into yb_dmzd_new(dmlb,dmsb,dmmc,state) values('insutype','310',"
                         "'职工基本医疗保险',1) on duplicate key update state=1"))
        != 0)
        return -1;
    return db.Exec(query, s("update yb_dmzd_new set state=1 where dmlb='insutype'"
                            " and dmsb in('310','340','390','391')"));
}

int ReconciliationStore::deactivateInsuranceType(const QString &insutype)
{
    // Switches off one insurance type; openTotals then gives it no row.
    return execByKey(query,
                     s("update yb_dmzd_new set state=0 where dmsb=:dmsb and dmlb='insutype'"),
                     {{s(":dmsb"), boundText(insutype)}});
}

} // namespace htsys::db
