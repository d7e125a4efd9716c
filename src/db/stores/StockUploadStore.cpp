/*
 * Keeps each unit's stock-upload row in yb_jxcgl and its initial-stock snapshot: a head per unit
 * and year in yb_jxcsc_head, and one line per goods in yb_jxcsc_detail. A snapshot is made by
 * currentYearHead or insertCurrentYearHead and filled by insertLinesFromStock. The open*Lines
 * statements then yield request rows, and the mark statements record each line's progress.
 * Inventory sent is the memo mark value, and gain sent is in_flag 99. The same two columns drive
 * openIncompleteLines, openUnwithdrawnLines and the step checks, so a gain line is offered only
 * after its inventory mark is set.
 */
#include "stores/StockUploadStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "stores/KeyedWrite.h"
#include "stores/MarkedRows.h"
#include "stores/PendingCount.h"

namespace htsys {

namespace {

// Drugs (is_yp 1) and goods with is_otc 0 give 0. Everything else gives 1, including a NULL
// is_otc, because NULL=0 is not true.
const char RxFlag[] = "case when b.is_yp=1 then 0 when b.is_otc=0 then 0 else 1 end rx_flag";
// The batch key of a snapshot line: snapshot id "-" goods id.
const char SnapshotKey[]
    = "concat(cast(a.id as char(20)),'-',cast(a.gid as char(20))) fixmedins_bchno";

db::Bindings unit(int unitId)
{
    return {{QStringLiteral(":uid"), unitId}};
}

db::Bindings head(qint64 headId)
{
    return {{QStringLiteral(":id"), headId}};
}

db::Bindings headAndKey(qint64 headId, const db::Query &lines)
{
    return {{QStringLiteral(":id"), headId},
            {QStringLiteral(":key"), lines.field(QStringLiteral("fixmedins_bchno")).asString()}};
}

} // namespace

bool StockUploadStore::tableExists()
{
    return TableExists(QStringLiteral("yb_jxcgl"), QStringLiteral("IsUserTable"));
}

// With uid as the primary key, a second insertUnit for the same unit fails in the database.
int StockUploadStore::createTable(db::Query &query)
{
    return Idb::instance().Exec(
        query, QStringLiteral("create table yb_jxcgl(`hoscode` varchar(20) not null,"
                              "`hosname` varchar(100),`cshsj` datetime,`cshzt` int,"
                              "`cshpddh` varchar(30),`orgid` int not null,`uid` int not null,"
                              "`pdid` bigint,primary key (`uid`))"));
}

std::optional<StockUploadUnit> StockUploadStore::readUnit(db::Query &query, int unitId)
{
    // Read quietly: a missing table, like a missing row, only means not opened. One
    // statement, as it is read for every document uploaded.
    if (!query.connection())
        query.setConnection(dbSession().MainConnection);
    // Closed first, because the caller's query may still be open on an earlier statement.
    query.close();
    query.setSql(QStringLiteral("select * from yb_jxcgl where uid=:uid"));
    query.bindValue(QStringLiteral(":uid"), unitId);
    // Both an open failure and a missing row return nullopt, so the caller cannot tell them apart.
    if (!query.open() || query.isEmpty())
        return std::nullopt;
    query.first();
    StockUploadUnit row;
    row.state = query.field(QStringLiteral("cshzt")).asInteger();
    row.openedAt = query.field(QStringLiteral("cshsj")).asDateTime();
    row.snapshotId = query.field(QStringLiteral("pdid")).asLargeInt();
    return row;
}

// nd is the year of cshsj; it is NULL while cshsj is not set.
int StockUploadStore::openUnitRows(db::Query &query, int unitId)
{
    return Idb::instance().Open(
        query, QStringLiteral("select *,year(cshsj) nd from yb_jxcgl where uid=:uid"),
        unit(unitId));
}

int StockUploadStore::openOrganisationRows(db::Query &query, int organisationId)
{
    return Idb::instance().Open(
        query, QStringLiteral("select *,year(cshsj) nd from yb_jxcgl where orgid=:orgid"),
        {{QStringLiteral(":orgid"), organisationId}});
}

// cshsj is left unset and pdid is 0, so readUnit returns state 0 and snapshotId 0 for the new row.
int StockUploadStore::insertUnit(db::Query &query, const QString &institutionCode,
                                 const QString &unitName, int organisationId, int unitId)
{
    return Idb::instance().Exec(
        query,
        QStringLiteral("insert into `yb_jxcgl`(`hoscode`,`hosname`,`cshzt`,`cshpddh`,`orgid`,"
                       "`uid`,`pdid`) values(:hoscode,:hosname,0,'',:orgid,:uid,0)"),
        {{QStringLiteral(":hoscode"), institutionCode},
         {QStringLiteral(":hosname"), unitName},
         {QStringLiteral(":orgid"), organisationId},
         {QStringLiteral(":uid"), unitId}});
}

// Differs from setSnapshot only in also setting cshzt to 0.
int StockUploadStore::resetToSnapshot(db::Query &query, int unitId, const StockSnapshotHead &head)
{
    return Idb::instance().Exec(
        query, QStringLiteral("update yb_jxcgl set cshzt=0,cshsj=:rq,pdid=:pdid where uid=:uid"),
        {{QStringLiteral(":rq"), head.createdAt},
         {QStringLiteral(":pdid"), head.id},
         {QStringLiteral(":uid"), unitId}});
}

int StockUploadStore::setSnapshot(db::Query &query, int unitId, const StockSnapshotHead &head)
{
    return Idb::instance().Exec(
        query, QStringLiteral("update yb_jxcgl set cshsj=:rq,pdid=:pdid where uid=:uid"),
        {{QStringLiteral(":rq"), head.createdAt},
         {QStringLiteral(":pdid"), head.id},
         {QStringLiteral(":uid"), unitId}});
}

int StockUploadStore::setState(db::Query &query, int unitId, int state)
{
    return Idb::instance().Exec(
        query, QStringLiteral("update yb_jxcgl set cshzt=:state where uid=:uid"),
        {{QStringLiteral(":state"), state}, {QStringLiteral(":uid"), unitId}});
}

int StockUploadStore::deleteUnit(db::Query &query, int unitId)
{
    return Idb::instance().Exec(query, QStringLiteral("delete from yb_jxcgl where uid=:uid"),
                                unit(unitId));
}

// ok is set before the emptiness check. That lets the caller tell "no head yet" (ok true) from an
// error (ok false), since both return nullopt. The year is taken from the database clock.
std::optional<StockSnapshotHead> StockUploadStore::currentYearHead(db::Query &query, int unitId,
                                                                   bool *ok)
{
    const int result = Idb::instance().Open(
        query, QStringLiteral("select * from yb_jxcsc_head where nd=year(now()) and uid=:uid"),
        unit(unitId));
    if (ok)
        *ok = result == 0;
    if (result != 0 || query.isEmpty())
        return std::nullopt;
    query.first();
    StockSnapshotHead h;
    h.id = query.field(QStringLiteral("id")).asLargeInt();
    h.year = query.field(QStringLiteral("nd")).asInteger();
    h.createdAt = query.field(QStringLiteral("rq")).asDateTime();
    return h;
}

// nd and rq also come from the database's now(), so a following currentYearHead in the same year
// finds this head.
int StockUploadStore::insertCurrentYearHead(db::Query &query, int unitId)
{
    return Idb::instance().Exec(
        query,
        QStringLiteral(
            "insert into yb_jxcsc_head(uid,nd,rq,state)values(:uid,year(now()),now(),0)"),
        unit(unitId));
}

int StockUploadStore::lineCount(db::Query &query, qint64 headId)
{
    // count(*) always returns one row, so isEmpty only guards an odd result. Because a count is
    // never negative, -1 can only mean an error.
    if (Idb::instance().Open(query,
                             QStringLiteral("select count(*) from yb_jxcsc_detail where id=:id"),
                             head(headId))
            != 0
        || query.isEmpty())
        return -1;
    query.first();
    return query.field(0).asInteger();
}

// Groups the unit's batches by gid: two batches of goods 7 holding 3 and 5 give one line with
// amount 8. prod_date falls back to now() when every batch lacks one. memo '' and in_flag 0 leave
// both steps unsent.
int StockUploadStore::insertLinesFromStock(db::Query &query, const StockSnapshotHead &h, int unitId)
{
    return Idb::instance().Exec(
        query,
        QStringLiteral("insert into yb_jxcsc_detail(id,nd,gid,amount,prod_date,end_date,memo,"
                       "in_flag,inprice)select :id,:nd,gid,sum(amount) amount,"
                       "ifnull(max(prod_date),now()) prod_date,max(end_date) end_date,'',0,"
                       "max(inprice) inprice from tr_matedepobatch where uid=:uid group by gid"),
        {{QStringLiteral(":id"), h.id},
         {QStringLiteral(":nd"), h.year},
         {QStringLiteral(":uid"), unitId}});
}

int StockUploadStore::openInventoryLines(db::Query &query, qint64 headId)
{
    // QString::arg replaces only numbered markers, so the %Y-%m-%d formats stay intact. Lines of
    // any amount, zero included, are offered while the memo mark is absent, but only for goods
    // that have a ybcode.
    return Idb::instance().Open(
        query,
        QStringLiteral("select b.ybcode med_list_codg,a.gid fixmedins_hilist_id,"
                       "b.comname fixmedins_hilist_name,%1,"
                       "date_format(now(),'%Y-%m-%d') invdate,a.amount inv_cnt,%2,"
                       "date_format(ifnull(a.prod_date,now()),'%Y-%m-%d') manu_date,"
                       "date_format(a.end_date,'%Y-%m-%d') expy_end,'期初盘点' memo "
                       "from yb_jxcsc_detail a left join tr_matecode b on b.gid=a.gid "
                       "left join yb_jxcsc_head h on h.id=a.id "
                       "where a.id=:id and ifnull(a.memo,'')<>'医保初始化' "
                       "and ifnull(b.ybcode,'')<>''")
            .arg(QLatin1String(RxFlag), QLatin1String(SnapshotKey)),
        head(headId));
}

int StockUploadStore::openGainLines(db::Query &query, qint64 headId)
{
    // Offered only when the inventory memo mark is set and in_flag is not yet 99, with a positive
    // amount. This is why a line's gain follows its inventory.
    return Idb::instance().Open(
        query,
        QStringLiteral("select b.ybcode med_list_codg,'103' inv_chg_type,"
                       "a.gid fixmedins_hilist_id,b.comname fixmedins_hilist_name,%1,"
                       "date_format(now(),'%Y-%m-%d %H:%i:%s') inv_chg_time,a.amount cnt,%2,"
                       "a.inprice pric,0 trdn_flag,'期初盘点' memo "
                       "from yb_jxcsc_detail a left join tr_matecode b on b.gid=a.gid "
                       "where a.id=:id and a.amount>0 and ifnull(a.in_flag,0)<>99 "
                       "and a.memo='医保初始化' and ifnull(b.ybcode,'')<>''")
            .arg(QLatin1String(RxFlag), QLatin1String(SnapshotKey)),
        head(headId));
}

int StockUploadStore::openWithdrawalLines(db::Query &query, qint64 headId, int dataType)
{
    // 2 withdraws the gains that were accepted, 1 the inventory lines.
    const QString sent = dataType == 2 ? QStringLiteral("ifnull(a.in_flag,0)=99")
                                       : QStringLiteral("ifnull(a.memo,'')='医保初始化'");
    // The chained arg calls fill %1 with the key, %2 with the data type and %3 with the sent test;
    // none of the inserted texts holds a marker. Any dataType other than 2 is treated as 1, and
    // negative amounts are included.
    return Idb::instance().Open(
        query,
        QStringLiteral("select %1,%2 inv_data_type from yb_jxcsc_detail a "
                       "left join tr_matecode b on b.gid=a.gid where a.id=:id "
                       "and a.amount<>0 and %3 and ifnull(b.ybcode,'')<>''")
            .arg(QLatin1String(SnapshotKey))
            .arg(dataType == 2 ? 2 : 1)
            .arg(sent),
        head(headId));
}

// This line is matched by head id and gid, not by the key text. The update's result is passed with
// the mark and the combined bindings to markedOrHeld, which gives the outcome.
int StockUploadStore::markInventorySent(db::Query &query, qint64 headId, const db::Query &lines)
{
    const stores::Mark mark{QStringLiteral("yb_jxcsc_detail"), QStringLiteral("memo='医保初始化'"),
                            QStringLiteral("id=:id and gid=:gid")};
    const db::Bindings key{
        {QStringLiteral(":gid"), lines.field(QStringLiteral("fixmedins_hilist_id")).asString()}};
    const db::Bindings head{{QStringLiteral(":id"), headId}};
    return stores::markedOrHeld(query, stores::execByKey(query, mark.statement(), key, head), mark,
                                head + key);
}

int StockUploadStore::markGainSent(db::Query &query, qint64 headId, const db::Query &lines)
{
    // Binds :id, :key and :gid, so the marked line must match the gid and the key as well as the
    // head.
    db::Bindings values = headAndKey(headId, lines);
    values << std::pair{QStringLiteral(":gid"),
                        QVariant(lines.field(QStringLiteral("fixmedins_hilist_id")).asString())};
    return stores::markRows(query,
                            {QStringLiteral("yb_jxcsc_detail"), QStringLiteral("in_flag=99"),
                             QStringLiteral("id=:id and gid=:gid and "
                                            "concat(cast(id as char),'-',cast(gid as char))=:key")},
                            values);
}

int StockUploadStore::markWithdrawn(db::Query &query, qint64 headId, int dataType,
                                    const db::Query &lines)
{
    // dataType 2 clears the gain mark and any other value clears the inventory mark. The line is
    // matched by head and key only.
    const QString set = dataType == 2 ? QStringLiteral("in_flag=0") : QStringLiteral("memo=''");
    return stores::markRows(query,
                            {QStringLiteral("yb_jxcsc_detail"), set,
                             QStringLiteral("id=:id and concat(cast(id as char(20)),'-',"
                                            "cast(gid as char(20)))=:key")},
                            headAndKey(headId, lines));
}

namespace {

// What a step's mark writes, and the test of a line that still has the step to send.
std::pair<QString, QString> stepColumns(StockUploadStore::Step step)
{
    // first is the set clause of the step's mark, and second is the test that is true while the
    // step is still to send. For the withdrawal steps, "still to send" means the mark is still
    // set.
    switch (step) {
    case StockUploadStore::Step::Inventory:
        return {QStringLiteral("memo='医保初始化'"),
                QStringLiteral("ifnull(memo,'')<>'医保初始化'")};
    case StockUploadStore::Step::Gain:
        return {QStringLiteral("in_flag=99"), QStringLiteral("ifnull(in_flag,0)<>99")};
    case StockUploadStore::Step::WithdrawGain:
        return {QStringLiteral("in_flag=0"), QStringLiteral("ifnull(in_flag,0)=99")};
    case StockUploadStore::Step::WithdrawInventory:
        break;
    }
    // WithdrawInventory, and any other value, ends here: it clears memo and counts lines that
    // still carry the memo mark.
    return {QStringLiteral("memo=''"), QStringLiteral("ifnull(memo,'')='医保初始化'")};
}

const char LineOfKey[] = "id=:id and concat(cast(id as char(20)),'-',cast(gid as char(20)))=:key";

} // namespace

int StockUploadStore::markStep(db::Query &query, Step step, qint64 headId, const QString &key)
{
    return stores::markRows(
        query,
        {QStringLiteral("yb_jxcsc_detail"), stepColumns(step).first, QLatin1String(LineOfKey)},
        {{QStringLiteral(":id"), headId}, {QStringLiteral(":key"), key}});
}

// For example, for Step::Gain on a line whose in_flag is already 99, the test fails, the count is
// 0 and the step is reported as not pending.
int StockUploadStore::stepPending(db::Query &query, Step step, qint64 headId, const QString &key)
{
    return stores::anyCounted(query,
                              QStringLiteral("select count(*) from yb_jxcsc_detail where %1 and %2")
                                  .arg(QLatin1String(LineOfKey), stepColumns(step).second),
                              {{QStringLiteral(":id"), headId}, {QStringLiteral(":key"), key}});
}

int StockUploadStore::openIncompleteLines(db::Query &query, qint64 headId)
{
    // The inner join drops lines whose goods have no tr_matecode row. A line counts as incomplete
    // when either mark is missing.
    return Idb::instance().Open(
        query,
        QStringLiteral("select a.gid from yb_jxcsc_detail a,tr_matecode b where a.gid=b.gid and "
                       "(ifnull(a.in_flag,0)<>99 or ifnull(a.memo,'')<>'医保初始化') and "
                       "(ifnull(b.ybcode,'')<>'') and a.id=:id and a.amount>0"),
        head(headId));
}

int StockUploadStore::openUnwithdrawnLines(db::Query &query, qint64 headId)
{
    // A line is listed while either mark is still set, that is, while it still needs a withdrawal.
    return Idb::instance().Open(
        query,
        QStringLiteral("select a.gid from yb_jxcsc_detail a,tr_matecode b where a.gid=b.gid and "
                       "a.amount>0 and (ifnull(a.memo,'')='医保初始化' or a.in_flag=99) "
                       "and ifnull(b.ybcode,'')<>'' and a.id=:id"),
        head(headId));
}

int StockUploadStore::openSnapshotView(db::Query &query, qint64 headId)
{
    // Returns display labels instead of raw marks: memo and in_flag become texts only when their
    // mark is set, and batch_no is always empty.
    return Idb::instance().Open(
        query,
        QStringLiteral(
            "select a.`nd`,a.`gid`,a.`amount`,a.`prod_date`,a.`end_date`,'' batch_no,"
            "d.rq createdate,case a.`memo` when '医保初始化' then '初始完成' else '' end memo,"
            "case `in_flag` when 99 then '盘存成功' else '' end in_flag,a.`inprice`,"
            "b.goodsno,b.comname,b.authno,b.spec,b.unit,c.manu_name,"
            "case length(b.ybcode) when 0 then '不需传输' else '正常' end ybcode "
            "from yb_jxcsc_detail a left join tr_matecode b on b.gid=a.gid "
            "left join qv_manufacturers c on c.mid=b.prod_uid "
            "left join yb_jxcsc_head d on d.id=a.id where a.id=:id"),
        head(headId));
}

int StockUploadStore::openSnapshotHeads(db::Query &query, int unitId)
{
    // num is the head id as text, and heads are sorted by id, highest first.
    return Idb::instance().Open(
        query,
        QStringLiteral("select id,cast(id as char(20)) num,rq writedate,uid,'期初盘点' pdfs,"
                       "'' OKC,'' writeman,nd from yb_jxcsc_head where uid=:uid order by id desc"),
        unit(unitId));
}

} // namespace htsys
