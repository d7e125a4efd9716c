/*
 * Reads and writes the insured outpatient settlements: yb_mzjs_gjpt, their fee lines in kc22_new,
 * class totals in yb_mzjsmx, fund parts in yb_fund_pay and card kind in yb_card_bz. openList
 * builds its filter statement clause by clause, adding a binding with each clause. readRow fills a
 * SettlementRow from one settlement. A reversal is written as a new settlement row
 * (addReversalRow) with negated copies of the revoked settlement's fee lines and class totals, and
 * the revoked row is marked refunded. The statements use MySQL syntax (ifnull, TIMESTAMPDIFF, on
 * duplicate key update, for update) and run through Idb on the caller's query, returning -1 after
 * a failed statement.
 */
#include "stores/SettlementStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

using stores::boundAmount;
using stores::boundText;
using stores::containsPattern;
using stores::execByKey;

namespace {

// Needed for the Chinese aliases such as 年龄 and 个人自费金额 in the statements.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A platform amount as written; a missing one is 0.
QVariant amountText(const QString &text)
{
    // Bound as text, trimmed. For example, " 12.50 " gives "12.50", and "" or "  " gives "0".
    return text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed();
}

// The herbal lines (charge class "13") of the settlement row "a".
const char *const HerbalLines = "from kc22_new k where k.yylsh=a.yylsh and k.sflb='13'";

} // namespace

bool SettlementRow::isReversedOrReversal() const
{
    // Covers a row marked refunded (tfbz "1", as markRefunded... writes), a row of transaction
    // type 1 (as addReversalRow writes), or a total of zero or less, e.g. ylfzeCents of -1250.
    return tfbz.trimmed() == QLatin1String("1") || jylx == 1 || ylfzeCents <= 0;
}

int SettlementStore::openList(const SettlementListFilter &f)
{
    Bindings values{{s(":from"), boundText(f.from)}, {s(":to"), boundText(f.to)}};
    // JJZF is the total minus cash. 年龄 is the whole years from brdy to now.
    QString sql = s("select a.*,a.YLFZE-a.XJZF JJZF,b.*,TIMESTAMPDIFF(year,b.brdy,now()) 年龄");
    // With herbal, each settlement gets its herbal line count, its largest zyts (0 without lines)
    // and the sum of their je.
    if (f.herbal)
        sql += s(",(select count(*) %1) zyws,(select ifnull(max(k.zyts),0) %1) zyts,"
                 "(select ifnull(sum(k.je),0) %1) zyje")
                   .arg(s(HerbalLines));
    else
        sql += s(",0 zyws,0 zyts");
    // kbz prefers the card kind stored for the settlement id in yb_card_bz and falls back to the
    // person's cardtype. Settlements without a jslsh are never listed.
    sql += s(",ifnull(t.kbz,b.cardtype) as kbz"
             " from yb_mzjs_gjpt a left join yb_prn_baseinfo b on b.psn_no=a.GRBH"
             " left join yb_card_bz t on t.zxlsh=a.jslsh"
             " where length(ifnull(a.jslsh,''))>0 and (a.JSRQ2 between :from and :to)");
    // The herbal view also keeps only settlements that have at least one herbal line.
    if (f.herbal)
        sql += s(" and exists(select 1 %1)").arg(s(HerbalLines));
    // Leaves out rows marked refunded and rows whose total is zero or less; the jylx test of
    // isReversedOrReversal is not applied here.
    if (f.withoutRefunds)
        sql += s(" and ifnull(a.tfbz,'')<>'1' and a.ylfze>0");
    // :pfrom and :pto repeat the period under new names because :from and :to are already bound
    // above.
    if (f.notPosted) {
        // "not exists": a sale without a serial number must not hide every settlement.
        sql += s(" and not exists(select 1 from td_sale_head h where h.jylsh=a.yylsh"
                 " and (h.oper_date between :pfrom and :pto) and h.uid=:puid)");
        values << std::pair{s(":pfrom"), boundText(f.from)} << std::pair{s(":pto"), boundText(f.to)}
               << std::pair{s(":puid"), QVariant(f.postingUnit)};
    }
    if (!f.searchText.isEmpty()) {
        // Exact settlement number, name containing the text, or exact personal number. The text is
        // bound three times under distinct names, and the escape clause from LikeEscape follows
        // the pattern.
        sql += s(" and (a.NUM=:text1 or ifnull(b.psn_name,'') like :pattern%1 or a.GRBH=:text2)")
                   .arg(stores::LikeEscape);
        values << std::pair{s(":text1"), boundText(f.searchText)}
               << std::pair{s(":pattern"), boundText(containsPattern(f.searchText))}
               << std::pair{s(":text2"), boundText(f.searchText)};
    }
    if (f.unit > 0) {
        sql += s(" and a.uid=:unit");
        values << std::pair{s(":unit"), QVariant(f.unit)};
    }
    if (!f.areaPrefix.isEmpty()) {
        // The prefix length sets how many leading characters of clr_optins are compared. For
        // example, a prefix "12" gives left(a.clr_optins,2)=:area, or <> when outsideArea is set.
        sql += s(" and (left(a.clr_optins,%1)%2:area)")
                   .arg(f.areaPrefix.size())
                   .arg(f.outsideArea ? s("<>") : s("="));
        values << std::pair{s(":area"), boundText(f.areaPrefix)};
    }
    if (!f.medicalType.isEmpty()) {
        // "14" stands for every prescribed-disease type (140101, 141202, ...).
        sql += s(" and left(a.yllb,%1)=:yllb").arg(f.medicalType.size());
        values << std::pair{s(":yllb"), boundText(f.medicalType)};
    }
    // The unit group is always filtered, whatever else is set.
    sql += s(" and a.`orgid`=:orgid order by a.jslsh");
    values << std::pair{s(":orgid"), QVariant(f.orgid)};
    return Idb::instance().Open(query, sql, values);
}

int SettlementStore::openFeeLines(const QString &yylsh)
{
    // A left join keeps lines whose gid has no goods row, with goodsno null. zlje is null-to-0 and
    // rounded to two places.
    return Idb::instance().Open(
        query,
        s("select a.jzlsh, a.xmlb, a.sflb, a.cfh, a.cflsh, a.cfrq, a.gid, a.comname, a.ybcode,"
          " a.bzdj, a.bzsl, a.je, a.jx, a.gg, a.bzdw, a.cydffbz, a.babh, a.cgdybz, a.kfsl,"
          " a.kfdj, a.kfdw, a.yf, a.mcyl, a.sypc, a.zxts, a.zyts,"
          " round(ifnull(a.zlje,0),2) as zlje, a.zfje, a.ypdj, a.zfbz, a.zlbl, a.xj, a.bz,"
          " a.ygysbz, a.wpcfbah, a.yylsh,b.goodsno from kc22_new a"
          " left join tr_matecode b on b.gid=a.gid where a.yylsh=:yylsh order by cflsh"),
        {{s(":yylsh"), boundText(yylsh)}});
}

int SettlementStore::openInvoice(const QString &jslsh)
{
    // 个人自费金额 is the smaller of grzfje minus acct_pay and zfje plus cxjzf. For example, 30-10=20
    // against 15+3=18 gives 18. Here the person is joined by certno, while openList joins by
    // psn_no.
    return Idb::instance().Open(
        query,
        s("select a.*,b.*,c.*,d.xyf,d.zcy,d.cyf,case when a.grzfje-a.acct_pay < a.zfje+a.cxjzf"
          " then a.grzfje-a.acct_pay else a.zfje+a.cxjzf end as 个人自费金额,"
          "e.dmmc as yblb_rylb,xs.zxlsh from yb_mzjs_gjpt a"
          " left join yb_prn_baseinfo b on b.certno=a.certno"
          " left join yb_dmzd_new c on c.dmsb=a.insutype and c.dmlb='insutype'"
          " left join yb_mzjsmx d on d.num=a.yylsh"
          " left join yb_dmzd_new e on e.dmsb=b.psn_type and e.dmlb='psn_type'"
          " left join td_sale_head xs on xs.jylsh=a.yylsh where (a.jslsh=:jslsh)"),
        {{s(":jslsh"), boundText(jslsh)}});
}

int SettlementStore::openInvoiceLines(const QString &yylsh)
{
    // Manufacturer name comes through the goods' prod_uid. All extension columns (d.*) are
    // appended; left joins keep lines without goods.
    return Idb::instance().Open(
        query,
        s("select a.yylsh, a.xmlb, a.sflb, cfh, a.cflsh, a.cfrq, a.gid, a.ybcode, a.comname,"
          " a.kfsl, kfdj, jx, a.gg, a.mcyl, a.sypc, a.ysxm, a.ysgh, a.yf, a.kfdw, a.ksmc,"
          " a.zxts, a.cydffbz, a.jbr, a.je, a.zlje, a.zlbl,a.zfje, a.cxjgrzf, a.ypdj,"
          " a.zfbz,a.zfj,c.manu_name,d.*,a.spph from kc22_new a"
          " left join tr_matecode b on b.gid=a.gid"
          " left join qv_manufacturers c on c.mid=b.prod_uid"
          " left join tr_matecode_ext d on d.gid=b.gid where a.yylsh=:yylsh"),
        {{s(":yylsh"), boundText(yylsh)}});
}

int SettlementStore::readRow(const QString &column, const QString &value, SettlementRow &row)
{
    // Reset first, so found is false both on an error and when no row matches.
    row = SettlementRow{};
    if (Idb::instance().Open(query,
                             s("select jslsh,mdtrt_id,insutype,clr_type,yllb,clr_optins,psn_type,"
                               "cvlserv_flag,certno,ywzqh,jylx,grbh,num,yylsh,jzlsh,tfbz,ylfze"
                               " from yb_mzjs_gjpt where %1=:value")
                                 .arg(column),
                             {{s(":value"), boundText(value)}})
        != 0)
        return -1;
    if (query.isEmpty())
        return 0;
    query.first();
    auto text = [this](const char *name) {
        return query.field(s(name)).asString();
    };
    row.found = true;
    row.jslsh = text("jslsh");
    row.mdtrt_id = text("mdtrt_id");
    row.insutype = text("insutype");
    row.clr_type = text("clr_type");
    row.yllb = text("yllb");
    row.clr_optins = text("clr_optins");
    row.psn_type = text("psn_type");
    row.cvlserv_flag = text("cvlserv_flag");
    row.certno = text("certno");
    row.ywzqh = text("ywzqh");
    row.jylx = query.field(s("jylx")).asInteger();
    row.grbh = text("grbh");
    row.num = text("num");
    row.yylsh = text("yylsh");
    row.jzlsh = text("jzlsh");
    row.tfbz = text("tfbz");
    // The total is read as whole cents, the unit isReversedOrReversal compares against 0.
    row.ylfzeCents = query.field(s("ylfze")).asCents();
    return 0;
}

int SettlementStore::findBySettlementId(const QString &jslsh, SettlementRow &row)
{
    return readRow(s("jslsh"), jslsh, row);
}

int SettlementStore::findBySerial(const QString &yylsh, SettlementRow &row)
{
    return readRow(s("yylsh"), yylsh, row);
}

int SettlementStore::addReversalRow(const ReversalRow &r, bool *inserted)
{
    // inserted is optional; it is set only when a pointer is given.
    if (inserted)
        *inserted = false;
    // Read under a lock on the main connection, inside the caller's transaction.
    if (Idb::instance().Open(query,
                             s("select count(*) n from yb_mzjs_gjpt where jslsh=:jslsh for update"),
                             {{s(":jslsh"), boundText(r.jslsh)}})
        != 0)
        return -1;
    // count(*) always yields one row, so no emptiness check is needed.
    query.first();
    // A settlement id already present means an earlier run wrote the reversal. The call returns 0
    // without inserting, and inserted stays false.
    if (query.field(s("n")).asInteger() > 0)
        return 0;
    // jylx is fixed at 1, jbr1 empty, tfbz '1' and czbz 0. Amounts go through boundAmount and
    // texts through boundText.
    const int result = Idb::instance().Exec(
        query,
        s("insert into yb_mzjs_gjpt(`orgid`,`uid`,yylsh,jzlsh,mdtrt_id,num,jslsh,hoscode,ylfze,"
          "jsrq2,zfje,cxjzf,zlje,lzylf,qfbzzf,zhzflj,tcjj,cvlserv_pay,hifes_pay,hifmi_pay,"
          "hifob_pay,maf_pay,oth_pay,ybjjzf,grzfje,acct_pay,xjzf,balc,acct_mulaid_pay,insutype,"
          "clr_type,yllb,clr_optins,psn_type,cvlserv_flag,certno,yycdfy,ywzqh,jylx,grbh,jbr1,"
          "tfbz,oldyylsh,oldjzlsh,czbz)values(:orgid,:uid,:yylsh,:jzlsh,:mdtrt_id,:num,:jslsh,"
          ":hoscode,:ylfze,:jsrq2,:zfje,:cxjzf,:zlje,:lzylf,:qfbzzf,:zhzflj,:tcjj,:cvlserv_pay,"
          ":hifes_pay,:hifmi_pay,:hifob_pay,:maf_pay,:oth_pay,:ybjjzf,:grzfje,:acct_pay,:xjzf,"
          ":balc,:acct_mulaid_pay,:insutype,:clr_type,:yllb,:clr_optins,:psn_type,"
          ":cvlserv_flag,:certno,:yycdfy,:ywzqh,1,:grbh,'','1',:oldyylsh,:oldjzlsh,0)"),
        {{s(":orgid"), r.orgid},
         {s(":uid"), r.uid},
         {s(":yylsh"), boundText(r.yylsh)},
         {s(":jzlsh"), boundText(r.jzlsh)},
         {s(":mdtrt_id"), boundText(r.mdtrt_id)},
         {s(":num"), boundText(r.num)},
         {s(":jslsh"), boundText(r.jslsh)},
         {s(":hoscode"), boundText(r.hoscode)},
         {s(":ylfze"), boundAmount(r.ylfze)},
         {s(":jsrq2"), boundText(r.jsrq2)},
         {s(":zfje"), boundAmount(r.zfje)},
         {s(":cxjzf"), boundAmount(r.cxjzf)},
         {s(":zlje"), boundAmount(r.zlje)},
         {s(":lzylf"), boundAmount(r.lzylf)},
         {s(":qfbzzf"), boundAmount(r.qfbzzf)},
         {s(":zhzflj"), boundAmount(r.zhzflj)},
         {s(":tcjj"), boundAmount(r.tcjj)},
         {s(":cvlserv_pay"), boundAmount(r.cvlserv_pay)},
         {s(":hifes_pay"), boundAmount(r.hifes_pay)},
         {s(":hifmi_pay"), boundAmount(r.hifmi_pay)},
         {s(":hifob_pay"), boundAmount(r.hifob_pay)},
         {s(":maf_pay"), boundAmount(r.maf_pay)},
         {s(":oth_pay"), boundAmount(r.oth_pay)},
         {s(":ybjjzf"), boundAmount(r.ybjjzf)},
         {s(":grzfje"), boundAmount(r.grzfje)},
         {s(":acct_pay"), boundAmount(r.acct_pay)},
         {s(":xjzf"), boundAmount(r.xjzf)},
         {s(":balc"), boundAmount(r.balc)},
         {s(":acct_mulaid_pay"), boundAmount(r.acct_mulaid_pay)},
         {s(":insutype"), boundText(r.insutype)},
         {s(":clr_type"), boundText(r.clr_type)},
         {s(":yllb"), boundText(r.yllb)},
         {s(":clr_optins"), boundText(r.clr_optins)},
         {s(":psn_type"), boundText(r.psn_type)},
         {s(":cvlserv_flag"), boundText(r.cvlserv_flag)},
         {s(":certno"), boundText(r.certno)},
         {s(":yycdfy"), boundAmount(r.yycdfy)},
         {s(":ywzqh"), boundText(r.ywzqh)},
         {s(":grbh"), boundText(r.grbh)},
         {s(":oldyylsh"), boundText(r.oldyylsh)},
         {s(":oldjzlsh"), boundText(r.oldjzlsh)}});
    if (result == 0 && inserted)
        *inserted = true;
    return result;
}

namespace {

// Amounts go through amountText, so a blank one is stored as "0" rather than null.
Bindings fundPartValues(int orgid, int uid, const FundPart &p)
{
    return {{s(":orgid"), orgid},
            {s(":uid"), uid},
            {s(":msgid"), boundText(p.msgid)},
            {s(":setl_id"), boundText(p.setlId)},
            {s(":fund_pay_type"), boundText(p.fundPayType)},
            {s(":inscp_scp_amt"), amountText(p.inscpScpAmt)},
            {s(":crt_payb_lmt_amt"), amountText(p.crtPaybLmtAmt)},
            {s(":fund_payamt"), amountText(p.fundPayamt)},
            {s(":fund_pay_type_name"), boundText(p.fundPayTypeName)}};
}

// Shared by upsertFundParts, which appends an update clause, and replaceFundParts, which uses it
// as is.
const char *const FundPartInsert
    = "insert into yb_fund_pay(orgid,uid,msgid,setl_id,fund_pay_type,inscp_scp_amt,"
      "crt_payb_lmt_amt,fund_payamt,fund_pay_type_name)values(:orgid,:uid,:msgid,:setl_id,"
      ":fund_pay_type,:inscp_scp_amt,:crt_payb_lmt_amt,:fund_payamt,:fund_pay_type_name)";

} // namespace

// A duplicate key updates only the type and the three amounts; the name, msgid, orgid and uid keep
// their stored values. The loop stops at the first failure, with earlier parts already written. An
// empty list returns 0.
int SettlementStore::upsertFundParts(int orgid, int uid, const QList<FundPart> &parts)
{
    for (const FundPart &p : parts)
        if (Idb::instance().Exec(
                query,
                s(FundPartInsert)
                    + s(" on duplicate key update fund_pay_type="
                        "values(fund_pay_type),inscp_scp_amt=values(inscp_scp_amt),"
                        "crt_payb_lmt_amt=values(crt_payb_lmt_amt),"
                        "fund_payamt=values(fund_payamt)"),
                fundPartValues(orgid, uid, p))
            != 0)
            return -1;
    return 0;
}

int SettlementStore::replaceFundParts(int orgid, int uid, const QString &setlId,
                                      const QList<FundPart> &parts)
{
    // Every part of the settlement is removed first. Each new part is then inserted under its own
    // setlId, so the argument only chooses what is deleted.
    if (execByKey(query, s("delete from yb_fund_pay where setl_id=:setl_id"),
                  {{s(":setl_id"), boundText(setlId)}})
        != 0)
        return -1;
    for (const FundPart &p : parts)
        if (Idb::instance().Exec(query, s(FundPartInsert), fundPartValues(orgid, uid, p)) != 0)
            return -1;
    return 0;
}

int SettlementStore::setCardKind(const QString &setlId, const QString &cardKind,
                                 const QString &insuredArea)
{
    // Inserted, or on a duplicate key overwritten with the new kind and area. openList reads kbz
    // back by matching zxlsh to jslsh.
    return Idb::instance().Exec(query,
                                s("insert into yb_card_bz(zxlsh,kbz,`insuplc_admdvs`)"
                                  "values(:zxlsh,:kbz,:area) on duplicate key update"
                                  " insuplc_admdvs=values(insuplc_admdvs),kbz=values(kbz)"),
                                {{s(":zxlsh"), boundText(setlId)},
                                 {s(":kbz"), boundText(cardKind)},
                                 {s(":area"), boundText(insuredArea)}});
}

int SettlementStore::copyNegatedFeeLines(const QString &reversalSerial,
                                         const QString &revokedSerial)
{
    // Removing the reversal's lines first keeps a second run from doubling them.
    if (execByKey(query, s("delete from kc22_new where yylsh=:yylsh"),
                  {{s(":yylsh"), boundText(reversalSerial)}})
        != 0)
        return -1;
    // Quantity and the money columns (je, zlje, zfje, lzje) are negated while prices stay. For
    // example, kfsl 2 and je 25.00 become -2 and -25.00. A revoked serial without lines leaves the
    // reversal with none.
    return Idb::instance().Exec(
        query,
        s("insert into kc22_new(yylsh,xmlb,sflb,cfh,cflsh,cfrq,gid,ybcode,comname,kfsl,kfdj,jx,"
          "gg,mcyl,sypc,kfdw,je,zlje,zfje,ypdj,zlbl,lzje,jzlsh)select :reversal,xmlb,sflb,cfh,"
          "cflsh,cfrq,gid,ybcode,comname,0-kfsl,kfdj,jx,gg,mcyl,sypc,kfdw,0-je,0-zlje,0-zfje,"
          "ypdj,zlbl,0-lzje,jzlsh from kc22_new where yylsh=:revoked"),
        {{s(":reversal"), boundText(reversalSerial)}, {s(":revoked"), boundText(revokedSerial)}});
}

int SettlementStore::copyNegatedClassTotals(int orgid, int uid, const QString &reversalSerial,
                                            const QString &revokedSerial)
{
    // Replaced rather than added to: a second run must not negate the totals twice.
    if (execByKey(query, s("delete from yb_mzjsmx where num=:num"),
                  {{s(":num"), boundText(reversalSerial)}})
        != 0)
        return -1;
    // The three class totals are negated under the reversal's serial and stamped with the given
    // orgid and uid.
    return Idb::instance().Exec(
        query,
        s("insert into yb_mzjsmx(orgid,uid,num,xyf,zcy,cyf)select :orgid,:uid,:reversal,"
          "0 - xyf,0 - zcy,0 - cyf from yb_mzjsmx where num=:revoked"),
        {{s(":orgid"), orgid},
         {s(":uid"), uid},
         {s(":reversal"), boundText(reversalSerial)},
         {s(":revoked"), boundText(revokedSerial)}});
}

int SettlementStore::markRefundedBySerial(const QString &revokedSerial,
                                          const QString &reversalSerial)
{
    // The revoked row is found by serial, marked refunded and pointed to the reversal's serial
    // through oldyylsh.
    return execByKey(
        query, s("update yb_mzjs_gjpt set tfbz='1',oldyylsh=:reversal where yylsh=:revoked"),
        {{s(":revoked"), boundText(revokedSerial)}}, {{s(":reversal"), boundText(reversalSerial)}});
}

int SettlementStore::markRefundedBySettlementId(const QString &revokedJslsh,
                                                const QString &revokedJzlsh)
{
    // The revoked row is found by settlement id and marked refunded; the jzlsh passed in is stored
    // in oldjzlsh.
    return execByKey(
        query, s("update yb_mzjs_gjpt set tfbz='1',oldjzlsh=:jzlsh where jslsh=:jslsh"),
        {{s(":jslsh"), boundText(revokedJslsh)}}, {{s(":jzlsh"), boundText(revokedJzlsh)}});
}

} // namespace htsys::db
