/*
 * Builds the fifteen-row fund payment application table from two grouped queries over the
 * settlements and their fund parts, and opens the other payment statistics on the caller's query.
 * buildPaymentTable runs openSettlementSums and passes each insurance type's row to
 * PaymentTable::addSettlements. It then runs openFundSums and passes each row to addFund, and only
 * after both calls finish, which needs every sum in the first block before it derives totals and
 * the later blocks. Every filtered statement takes its where-clause from filterConditions, which
 * appends the values it names to the caller's Bindings.
 */
#include "stores/PaymentTableStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"

#include <cstring>

namespace htsys::db {

using stores::boundText;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Linear search of PaymentAmountColumns by exact text, giving the position in a row's cents array:
// "tcjj" gives 4, an absent name -1; every name this file passes is in the list.
int amountIndex(const char *column)
{
    for (int i = 0; i < PaymentAmountCount; ++i)
        if (std::strcmp(PaymentAmountColumns[i], column) == 0)
            return i;
    return -1;
}

// The insurance types of the three blocks, with their names.
struct BlockType
{
    const char *insutype;
    const char *name;
};
// Row order inside each block comes from this array, so 310 is always the block's first row;
// firstBlockRow relies on these four being rows 1 to 4.
const BlockType BlockTypes[]
    = {{"310", "职工医保"}, {"390", "居民医保"}, {"340", "离休"}, {"391", "子女"}};

// The columns a fund sum goes to by its fund type.
const char *fundTypeColumn(const QString &fundPayType)
{
    // Exact match on the fund type, first rule wins; several types can share a column (two types
    // go to eyjj), and an unlisted type gives null, so addFund adds nothing by type for it.
    static const struct
    {
        const char *type;
        const char *column;
    } rules[]
        = {{"350100", "eyjj"},   {"999702", "eyjj"},   {"370200", "lmjj"},   {"340100", "lxjj"},
           {"510100", "syjj"},   {"99999703", "chjj"}, {"99999747", "chjj"}, {"9999703", "yfjj"},
           {"99999704", "yfjj"}, {"999706", "ghhz"}};
    for (const auto &rule : rules)
        if (fundPayType == QLatin1String(rule.type))
            return rule.column;
    return nullptr;
}

// The column every fund sum of an insurance type goes to by the memo of its entry.
const char *memoColumn(const QString &memo)
{
    static const struct
    {
        const char *memo;
        const char *column;
    } rules[] = {{"残联基金", "cljj"},
                 {"大病保险基金", "hifmi_pay"},
                 {"补充商业保险", "bcsybx"},
                 {"保健基金", "bjjj"},
                 {"其他", "qtjj"}};
    // The memo is trimmed before the exact compare, so spaces around a dictionary memo still
    // match; any other memo gives null.
    const QString text = memo.trimmed();
    for (const auto &rule : rules)
        if (text == QString::fromUtf8(rule.memo))
            return rule.column;
    return nullptr;
}

// The settlement columns summed per insurance type, in the order addSettlements takes them.
const char *const SettlementColumns[]
    = {"ylfze",       "xjzf",      "acct_pay", "acct_mulaid_pay", "tcjj",
       "cvlserv_pay", "hifes_pay", "maf_pay",  "hifmi_pay"};

// The conditions of the filter on the settlements of alias (after "where ..."), their values
// added to values.
QString filterConditions(const PaymentFilter &f, const QString &alias, Bindings &values)
{
    // Each fragment starts with " and ", so the caller's text must already end in a condition such
    // as "where 1=1"; the day strings are widened to whole days, 00:00:00 on from to 23:59:59 on
    // to, so from equal to to covers one day.
    const QString optins = alias + s(".clr_optins");
    QString text;
    if (!f.unitCode.isEmpty()) {
        text += s(" and ") + alias + s(".hoscode=:unit");
        values.append({s(":unit"), boundText(f.unitCode)});
    }
    text += s(" and ") + alias + s(".jsrq2 between :begin and :end");
    values.append({s(":begin"), f.from + s(" 00:00:00")});
    values.append({s(":end"), f.to + s(" 23:59:59")});
    // A null czbz counts as 0, so only settlements marked -1 are left out.
    text += s(" and ifnull(") + alias + s(".czbz,0)<>-1");
    switch (f.area) {
    case ClearingArea::Any:
        break;
    case ClearingArea::City:
        text += s(" and left(%1,4)=:pool").arg(optins);
        break;
    case ClearingArea::ProvinceLevel:
        text += s(" and left(%1,4)='3399'").arg(optins);
        break;
    case ClearingArea::CrossRegion:
        // Cross-region means any clearing outside the city's four characters; with provincialFlag
        // set it also leaves out the provincial level "3399".
        text += s(" and left(%1,4)<>:pool").arg(optins);
        if (f.provincialFlag)
            text += s(" and left(%1,4)<>'3399'").arg(optins);
        break;
    }
    // :pool is bound only in the two cases whose text names it, so the bindings match the
    // placeholders.
    if (f.area == ClearingArea::City || f.area == ClearingArea::CrossRegion)
        values.append({s(":pool"), boundText(f.poolingAreaCode.left(4))});
    // The province condition adds to the area one: Inside compares the first two characters with
    // "=", Outside with "<>", both against the first two of provincePrefix.
    if (f.province != ProvinceChoice::Any) {
        text += s(" and left(%1,2)%2:province")
                    .arg(optins, f.province == ProvinceChoice::Inside ? s("=") : s("<>"));
        values.append({s(":province"), boundText(f.provincePrefix.left(2))});
    }
    return text;
}

} // namespace

// Returns a reference so callers can add in place, as row->amount(c) += cents.
qint64 &PaymentTableRow::amount(const char *column)
{
    return cents[amountIndex(column)];
}

qint64 PaymentTableRow::amount(const char *column) const
{
    return cents[amountIndex(column)];
}

// Three blocks of four type rows and one closing row give xh 1 to 15 with closing rows at 5, 10
// and 15; the first two are named 小计, the last 合计. The third block's type rows repeat the first
// block's insutype, but firstBlockRow searches only rows 1 to 4.
PaymentTable::PaymentTable()
{
    for (int block = 0; block < 3; ++block) {
        for (const BlockType &type : BlockTypes) {
            PaymentTableRow row;
            row.xh = int(table.size()) + 1;
            row.insutype = s(type.insutype);
            row.insutypeName = s(type.name);
            table << row;
        }
        PaymentTableRow total;
        total.xh = int(table.size()) + 1;
        total.insutypeName = block < 2 ? s("小计") : s("合计");
        table << total;
    }
}

// Only the first block is searched, so sums land there alone and the other blocks come from
// finish; an unknown type gives null.
PaymentTableRow *PaymentTable::firstBlockRow(const QString &insutype)
{
    for (int i = 0; i < 4; ++i)
        if (table[i].insutype == insutype)
            return &table[i];
    return nullptr;
}

// A type not in the first block is dropped without notice; values are added, not set, so one type
// arriving on several rows accumulates. settlementCents[i] must follow SettlementColumns, the
// order both this loop and buildPaymentTable use.
void PaymentTable::addSettlements(const QString &insutype, qint64 count,
                                  const std::array<qint64, 9> &settlementCents)
{
    PaymentTableRow *row = firstBlockRow(insutype);
    if (!row)
        return;
    row->rc += count;
    for (size_t i = 0; i < settlementCents.size(); ++i)
        row->amount(SettlementColumns[i]) += settlementCents[i];
}

// The two lookups are independent: one sum can go to a column chosen by its fund type and again to
// one chosen by the memo, or to neither.
void PaymentTable::addFund(const QString &insutype, const QString &memo, const QString &fundPayType,
                           qint64 cents)
{
    PaymentTableRow *row = firstBlockRow(insutype);
    if (!row)
        return;
    if (const char *column = fundTypeColumn(fundPayType))
        row->amount(column) += cents;
    if (const char *column = memoColumn(memo))
        row->amount(column) += cents;
}

void PaymentTable::finish()
{
    // Only rows 1 to 4 are computed here; the other rows get xiaoji and heji through the
    // column-wise block sums, since both are columns. Example: cljj 100, tcjj 500 and yfjj 50
    // alone give xiaoji 600 and heji 650.
    for (int i = 0; i < 4; ++i) {
        PaymentTableRow &r = table[i];
        qint64 xiaoji = 0;
        for (const char *c : {"cljj", "acct_pay", "cvlserv_pay", "hifes_pay", "maf_pay", "eyjj",
                              "lmjj", "lxjj", "syjj", "chjj", "tcjj"})
            xiaoji += r.amount(c);
        r.amount("xiaoji") = xiaoji;
        // The disabled persons' fund is in the subtotal already: it is counted once.
        qint64 heji = xiaoji;
        for (const char *c : {"yfjj", "hjbjj", "ghhz", "hifmi_pay", "bcsybx", "bjjj", "qtjj"})
            heji += r.amount(c);
        r.amount("heji") = heji;
    }
    // Rows (from 1) summed into a target row, in this order.
    const struct
    {
        std::initializer_list<int> sources;
        int target;
    } blocks[] = {{{1, 2, 3, 4}, 5}, {{6, 7, 8, 9}, 10}, {{1, 6}, 11}, {{2, 7}, 12},
                  {{3, 8}, 13},      {{4, 9}, 14},       {{5, 10}, 15}};
    // Targets are cleared first, so finish gives the same result when called again. The order
    // matters: rows 5 and 10 are complete before row 15 adds them. Numbers are 1-based and shifted
    // by one to index table.
    for (const auto &block : blocks) {
        PaymentTableRow &target = table[block.target - 1];
        target.rc = 0;
        target.cents.fill(0);
        for (const int source : block.sources) {
            const PaymentTableRow &from = table[source - 1];
            target.rc += from.rc;
            for (int c = 0; c < PaymentAmountCount; ++c)
                target.cents[c] += from.cents[c];
        }
    }
}

// Each settlement column is summed under its own name, with null as 0, so buildPaymentTable reads
// the sums by the names in SettlementColumns; grouping by insutype gives one row per type with its
// count as rc.
int PaymentTableStore::openSettlementSums(const PaymentFilter &filter)
{
    Bindings values;
    QString sql = s("select a.insutype,count(*) rc");
    for (const char *column : SettlementColumns)
        sql += s(",sum(ifnull(a.%1,0)) %1").arg(QLatin1String(column));
    sql += s(" from yb_mzjs_gjpt a where 1=1") + filterConditions(filter, s("a"), values)
           + s(" group by a.insutype");
    return Idb::instance().Open(query, sql, values);
}

int PaymentTableStore::openFundSums(const PaymentFilter &filter)
{
    Bindings values;
    // The fund parts are summed first and the few sums given their type's memo after: the
    // memo is not looked up for each of a year's fund parts.
    const QString sql = s("select g.insutype,b.memo,g.fund_pay_type,g.fund_payamt from"
                          " (select a.insutype,c.fund_pay_type,sum(c.fund_payamt) fund_payamt"
                          " from yb_mzjs_gjpt a join yb_fund_pay c on c.setl_id=a.jslsh where 1=1")
                        + filterConditions(filter, s("a"), values)
                        + s(" group by a.insutype,c.fund_pay_type) g left join yb_dmzd_new b"
                            " on b.dmsb=g.insutype and b.dmlb='insutype'");
    // The left join keeps fund sums of a type that has no dictionary entry, so they still reach
    // addFund and are placed by their fund type.
    return Idb::instance().Open(query, sql, values);
}

// Both statements use the one query, so the settlement rows are read before openFundSums replaces
// them. A failure of either returns -1 with the table partly filled and finish not called.
int PaymentTableStore::buildPaymentTable(const PaymentFilter &filter, PaymentTable &table)
{
    if (openSettlementSums(filter) != 0)
        return -1;
    for (query.first(); !query.eof(); query.next()) {
        // Zero-initialised so each settlement row starts from nothing.
        std::array<qint64, 9> cents{};
        for (size_t i = 0; i < cents.size(); ++i)
            cents[i] = query.field(QLatin1String(SettlementColumns[i])).asCents();
        table.addSettlements(query.field(s("insutype")).asString(),
                             query.field(s("rc")).asLargeInt(), cents);
    }
    if (openFundSums(filter) != 0)
        return -1;
    for (query.first(); !query.eof(); query.next())
        table.addFund(query.field(s("insutype")).asString(), query.field(s("memo")).asString(),
                      query.field(s("fund_pay_type")).asString(),
                      query.field(s("fund_payamt")).asCents());
    query.close();
    // finish runs only after both loops, once the first block holds every sum.
    table.finish();
    return 0;
}

// The same group expression goes into the select and the group by: the constant '00' puts every
// province in one group per type, otherwise the first two characters of clr_optins split them.
// "order by 1" sorts by that first column.
int PaymentTableStore::openProvinceTable(const PaymentFilter &filter, bool summarised)
{
    // A cash part that is not recorded counts as none.
    const QString group = summarised ? s("'00'") : s("left(a.clr_optins,2)");
    Bindings values;
    const QString sql
        = s("select %1 as clr_optins,count(1) as rc,a.insutype,b.dmmc,sum(ifnull(a.ylfze,0)) "
            "ylfze,sum(ifnull(a.ylfze,0)-ifnull(a.xjzf,0)) as jjzf from yb_mzjs_gjpt a left join "
            "yb_dmzd_new b on b.dmsb=a.insutype and b.state=1 and b.dmlb='insutype' where 1=1")
              .arg(group)
          + filterConditions(filter, s("a"), values)
          + s(" group by %1,a.insutype,b.dmmc order by 1,a.insutype").arg(group);
    return Idb::instance().Open(query, sql, values);
}

// The unit's code and name are bound and cast into every row; the filter is applied to alias b,
// the settlements here, and :uid is appended after the filter's values.
int PaymentTableStore::openMonthlyFundTable(const PaymentFilter &filter, int uid,
                                            const QString &unitCode, const QString &unitName)
{
    Bindings values{{s(":scode"), boundText(unitCode)}, {s(":uname"), boundText(unitName)}};
    QString sql = s("select date_format(b.jsrq2,'%Y%m') rq,cast(:scode as char(50)) scode,"
                    "cast(:uname as char(100)) uname,a.fund_pay_type,d.dmmc fund_pay_type_name,"
                    "sum(a.fund_payamt) fund_payamt from yb_fund_pay a inner join yb_mzjs_gjpt b "
                    "on b.jslsh=a.setl_id left join yb_dmzd_new d on d.dmsb=a.fund_pay_type and "
                    "d.dmlb='fund_pay_type' where 1=1")
                  + filterConditions(filter, s("b"), values);
    sql += s(" and b.uid=:uid group by date_format(b.jsrq2,'%Y%m'),a.fund_pay_type,d.dmmc"
             " order by 1,a.fund_pay_type");
    values.append({s(":uid"), uid});
    return Idb::instance().Open(query, sql, values);
}

// Does not use PaymentFilter: only the period, the removal mark and the city of clearing filter
// the inner settlements, and the unit is taken by uid on the outer select. The medical type is the
// constant 门诊 on every row.
int PaymentTableStore::openFundStatistics(const QString &from, const QString &to,
                                          const QString &poolingAreaCode, int uid)
{
    // The head count: persons; the visit count: persons by settlement day. A person without
    // an insured-person record counts under the area "331024".
    const QString sql = s(
        "select b.tcbm as `机构辖区`,b.note as `医药机构编码`,b.uname as `医药机构名称`,"
        "a.`参保地辖区`,c.dmmc `险种`,count(distinct a.certno) as `人头数`,"
        "count(distinct a.rq,a.certno) `人次数`,a.`医疗类别`,sum(a.`总费用`) as `总费用`,sum(a.`基金支付总额`) "
        "`基金支付总额`,"
        "sum(a.`统筹基金支付`) as `统筹基金支付`,sum(a.`个账基金支付`) `个账基金支付`,"
        "sum(a.`公务员补助支付`) as `公务员补助支付`,sum(a.`大病保险基金支付`) as "
        "`大病保险基金支付`,"
        "sum(a.`救助基金支付`) as `救助基金支付`,sum(a.`其他基金支付`) as `其他基金支付`,"
        "sum(a.`共济账户支付`) as `共济账户支付`,sum(a.`历年账户支付`) as `历年账户支付`,"
        "sum(a.`本年账户支付`) as `本年账户支付`,sum(a.`现金支付`) as `现金支付` from ("
        "select a.certno,date_format(a.jsrq2,'%Y%m%d') as rq,a.uid,a.jslsh,"
        "ifnull(b.insuplc_admdvs,'331024') as `参保地辖区`,a.insutype `险种code`,"
        "'门诊' `医疗类别`,ifnull(a.ylfze,0) as `总费用`,ifnull(a.ybjjzf,0) as `基金支付总额`,"
        "ifnull(a.tcjj,0) `统筹基金支付`,ifnull(a.acct_pay,0) as `个账基金支付`,"
        "ifnull(a.cvlserv_pay,0) as `公务员补助支付`,ifnull(a.hifmi_pay,0) as `大病保险基金支付`,"
        "ifnull(a.maf_pay,0) as `救助基金支付`,ifnull(a.oth_pay,0) `其他基金支付`,"
        "ifnull(a.acct_mulaid_pay,0) as `共济账户支付`,ifnull(a.lnzhzf,0) as `历年账户支付`,"
        "ifnull(a.bnzhzf,0) as `本年账户支付`,ifnull(a.xjzf,0) `现金支付` from yb_mzjs_gjpt a "
        "left join yb_prn_baseinfo b on b.psn_no=a.grbh where ifnull(a.czbz,0)<>-1"
        " and (a.jsrq2 between :begin and :end) and left(a.clr_optins,4)=:pool"
        ") a left join tr_unit b on b.uid=a.uid left join yb_dmzd_new c on c.dmsb=a.`险种code` "
        "and c.dmlb='insutype' where a.uid=:uid"
        " group by b.tcbm,b.note,b.uname,a.`参保地辖区`,c.dmmc,a.`医疗类别`");
    return Idb::instance().Open(query, sql,
                                {{s(":begin"), from + s(" 00:00:00")},
                                 {s(":end"), to + s(" 23:59:59")},
                                 {s(":pool"), boundText(poolingAreaCode.left(4))},
                                 {s(":uid"), uid}});
}

// Covers every unit and clearing area; only the period and the removal mark filter.
int PaymentTableStore::openInsuranceTypeStatistics(const QString &from, const QString &to)
{
    const QString sql
        = s("select insutype `险种`,count(1) `人次`,sum(acct_pay) `个账支付`,"
            "sum(ifnull(bnzhzf,0)) `本年`,sum(ifnull(lnzhzf,0)) `历年`,sum(ifnull(tcjj,0)) `统筹`,"
            "sum(ifnull(hifmi_pay,0)) as `大病`,sum(ifnull(cvlserv_pay,0)) `公务员补助` from "
            "yb_mzjs_gjpt where ifnull(czbz,0)<>-1 and (jsrq2 between :begin and :end)"
            " group by insutype order by insutype");
    return Idb::instance().Open(
        query, sql, {{s(":begin"), from + s(" 00:00:00")}, {s(":end"), to + s(" 23:59:59")}});
}

// The call is built as text: each value goes through quote for the dialect, and the area becomes a
// fourth argument only when it is not empty.
QString PaymentTableStore::procedureCall(const QString &institutionCode, const QString &from,
                                         const QString &to, const QString &unitCode,
                                         const QString &areaCode, Dialect dialect)
{
    const QString procedure
        = institutionCode.startsWith(QLatin1Char('H')) ? s("new_yb_sqbfb_2") : s("new_yb_sqbfb");
    QString text = s("execute %1 %2,%3,%4")
                       .arg(procedure, quote(from + s(" 00:00:00"), dialect),
                            quote(to + s(" 23:59:59"), dialect), quote(unitCode, dialect));
    if (!areaCode.isEmpty())
        text += QLatin1Char(',') + quote(areaCode, dialect);
    return text;
}

} // namespace htsys::db
