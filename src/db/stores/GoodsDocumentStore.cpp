/*
 * Builds and runs the statements that read a goods document's header and its not yet uploaded
 * lines for each document kind, keeps one row per line as the marks name it, and marks lines as
 * uploaded. openDocument reads the header and lines as one joined query on MySQL and as two
 * queries otherwise; both paths then drop duplicate lines through keepOneRowPerLine. lineKey names
 * the line on the current row, and markLine and linePending reach that row through the same markOf
 * and lineValues pair, so the mark and the pending test address the same rows. openDocumentList
 * and openDocumentLines build the listing screens' per-document counts and per-line states.
 */
#include "stores/GoodsDocumentStore.h"

#include "Idb.h"
#include "stores/MarkedRows.h"
#include "stores/PendingCount.h"

#include <QPair>
#include <QSet>

namespace htsys {

namespace {

// The prescription flag of a goods (b = tr_matecode): drugs and non-OTC goods are 0.
const char RxFlag[] = "case when b.is_yp=1 then 0 when b.is_otc=0 then 0 else 1 end rx_flag";

// Pending tests read a mark that was never written (null) as not uploaded.
const char SalePending[] = "ifnull(a.scflag,0)<>99";

// The sale line's own batch, after the members of its object.
const char LineBatchColumn[] = "line_batchid";

// The header's columns the uploads read: a sale's number and the date the
// opening gate tests.
QString headerStatement(GoodsDocument kind)
{
    switch (kind) {
    case GoodsDocument::Sale:
    case GoodsDocument::SaleReturn:
        return QStringLiteral("select num,oper_date from td_sale_head where id=:id");
    case GoodsDocument::StockTake:
        // Stock-take, purchase and purchase-return headers are found only in the listed states, so
        // a document in any other state gives an empty header. The gain and loss kinds read their
        // header by id alone.
        return QStringLiteral("select writedate from td_pd_header where state=1 and id=:id");
    case GoodsDocument::Purchase:
        return QStringLiteral("select auditdate from td_in_head where state in(1,2) and id=:id");
    case GoodsDocument::PurchaseReturn:
        return QStringLiteral(
            "select auditdate from td_inback_head where state in(1,2) and id=:id");
    case GoodsDocument::SaleReturnAsGain:
        return QStringLiteral("select oper_date from td_sale_head where `id`=:id");
    case GoodsDocument::PurchaseReturnAsLoss:
        return QStringLiteral("select auditdate from td_inback_head where `id`=:id");
    }
    return QString();
}

// What the sale and the sale return share: the batch a line names (the sold batch a return
// names, else its own), the batch and price members, and the sale's settlement, insured
// person and operator.
const char SaleBatch[]
    = "cast(case a.batchid_old when 0 then a.batchid else a.batchid_old end as char(10))";
const char SaleBatchMembers[]
    = "a.batch_no manu_lotnum,date_format(a.prod_date,'%Y-%m-%d') manu_date,"
      "date_format(a.end_date,'%Y-%m-%d') expy_end,"
      "case when b.is_yp=1 then 0 when b.is_otc=0 then 0 else 1 end rx_flag,"
      "case a.unit_mult when 1 then 0 else 1 end trdn_flag,a.price finl_trns_pric";
// The trailing space lets the statements append further joins straight after. The aliases a to g
// are the ones the shared columns refer to, so both sale statements must keep them.
const char SaleJoins[] = "from td_sale_voice a left join tr_matecode b on b.gid=a.gid "
                         "left join td_sale_head c on c.id=a.id "
                         "left join yb_mzjs_gjpt e on e.num=c.num and e.uid=c.uid "
                         "left join yb_prn_baseinfo f on f.certno=e.certno "
                         "left join tr_person g on g.pid=c.acc_man ";

// 3505: the lines sold (amount > 0) of goods with a catalogue code and a goods kind other
// than 2; a goods without a tr_matecode_ext row is not sent either. The last column is the
// line's own batch: two lines may share a batch key (one names the other's batch as its old
// batch), and each is sent and marked by its row.
QString saleLines()
{
    // %5 puts line_batchid as the last column after a.batchid, and %3 follows with no separator,
    // which works because LineBatchColumn's text is followed by a space in the template. The key
    // is "num-gid-batch", where batch is batchid_old when that is non-zero. For example, sale N01,
    // goods 12, batchid 7 and batchid_old 3 give "N01-12-3".
    return QStringLiteral(
               "select b.ybcode med_list_codg,a.gid fixmedins_hilist_id,"
               "b.comname fixmedins_hilist_name,"
               "concat(c.num,'-',cast(a.gid as char(10)),'-',%1) fixmedins_bchno,"
               "ifnull(h.pname,c.yscode) prsc_dr_name,ifnull(h.pname,c.yscode) phar_name,"
               "case ifnull(h.school,'') when '' then '000000' else h.school end "
               "phar_prac_cert_no,"
               "e.JSLSH setl_id,c.num mdtrt_sn,e.grbh psn_no,e.certno certno,"
               "f.psn_name psn_name,%2,"
               "ifnull(i.WPCFH,'') rxno,case ifnull(i.WPCFH,'') when '' then 0 else 1 end "
               "rx_circ_flag,"
               "c.num rtal_docno,null stoout_no,null bchno,b.barcode drug_prod_barc,"
               "cast(a.amount/a.unit_mult as decimal(12,4)) sel_retn_cnt,"
               "date_format(c.oper_date,'%Y-%m-%d %H:%i:%s') sel_retn_time,"
               "g.pname sel_retn_opter_name,null memo,a.batchid %5 %3"
               "left join tr_person h on h.pname=c.yscode and h.state=1 "
               "left join yb_wpcfjl i on i.jslsh=e.JSLSH "
               "left join tr_matecode_ext ext on ext.gid=a.gid "
               "where a.id=:id and ext.splb<>2 and %4 and ifnull(b.ybcode,'')<>'' "
               "and a.amount>0")
        .arg(QLatin1String(SaleBatch), QLatin1String(SaleBatchMembers), QLatin1String(SaleJoins),
             QLatin1String(SalePending), QLatin1String(LineBatchColumn));
}

// 3506: the lines returned (amount <= 0); the batch key names the sale being returned: the
// sale td_return_sale names, else this document itself when it sold that goods and batch (a
// document holding both). With neither the key stays empty and the line is refused.
QString saleReturnLines()
{
    // The key's first part is the sale number that td_return_sale links. Failing that, the exists
    // subquery looks for a sold line of this same document with the same goods and batch, and uses
    // this document's number. With neither, concat gives null. The batchid column is the line's
    // own batch, which lineColumn reads for this kind.
    return QStringLiteral("select b.ybcode med_list_codg,a.gid fixmedins_hilist_id,"
                          "b.comname fixmedins_hilist_name,"
                          "concat(coalesce(bs.num,case when exists(select 1 from td_sale_voice o "
                          "where o.id=a.id and o.gid=a.gid and o.amount>0 and cast(case "
                          "o.batchid_old when 0 then o.batchid else o.batchid_old end as char(10))"
                          "=%1) then c.num end),'-',cast(a.gid as char(10)),'-',%1) "
                          "fixmedins_bchno,"
                          "a.batchid batchid,e.JSLSH setl_id,e.grbh psn_no,e.certno certno,"
                          "f.psn_name psn_name,%2,"
                          "cast(abs(a.amount/a.unit_mult) as decimal(12,4)) sel_retn_cnt,"
                          "date_format(c.oper_date,'%Y-%m-%d %H:%i:%s') sel_retn_time,"
                          "g.pname sel_retn_opter_name,null memo %3"
                          "left join td_return_sale ts on ts.returnnum=c.id "
                          "left join td_sale_head bs on bs.id=ts.salenum "
                          "where a.id=:id and %4 and ifnull(b.ybcode,'')<>'' and a.amount<=0")
        .arg(QLatin1String(SaleBatch), QLatin1String(SaleBatchMembers), QLatin1String(SaleJoins),
             QLatin1String(SalePending));
}

QString stockTakeLines()
{
    // inv_chg_type is 103 when the counted amount exceeds the stock and 104 otherwise, and always
    // 104 when the header memo equals the one text tested. cnt is the absolute difference: stock
    // 10 counted 7 gives 104 and 3. Only lines whose quantities differ and that lack the upload
    // memo are read.
    return QStringLiteral(
               "select b.ybcode med_list_codg,"
               "case when c.memo='不合格药品报损' then '104' when a.check_amt>a.stock_amt "
               "then '103' else '104' end inv_chg_type,"
               "a.gid fixmedins_hilist_id,b.comname fixmedins_hilist_name,"
               "concat(cast(a.id as char(20)),'-',cast(a.gid as char(20)),'-',"
               "cast(a.batchid as char(20))) fixmedins_bchno,%1,"
               "case a.batchid when 0 then 1 else 0 end trdn_flag,a.inprice pric,"
               "abs(a.stock_amt-a.check_amt) cnt,"
               "date_format(c.writedate,'%Y-%m-%d %H:%i:%s') inv_chg_time,"
               "c.auditman inv_chg_opter_name,null memo "
               "from td_pd_detail a left join tr_matecode b on b.gid=a.gid "
               "left join td_pd_header c on c.id=a.id "
               "where a.id=:id and ifnull(a.memo,'')<>'医保上传' and "
               "a.stock_amt<>a.check_amt and ifnull(b.ybcode,'')<>''")
        .arg(QLatin1String(RxFlag));
}

QString purchaseLines()
{
    // Here the header join is inner and the code is wrapped in ifnull, though the where clause
    // still drops empty codes. aprvno falls back to a fixed text when authno is empty, and
    // prod_geay_flag is 1 for a zero tax price.
    return QStringLiteral(
               "select ifnull(b.ybcode,'') med_list_codg,a.gid fixmedins_hilist_id,"
               "b.comname fixmedins_hilist_name,c.upnum dynt_no,"
               "concat(cast(a.gid as char(20)),'-',cast(a.batchid as char(20))) "
               "fixmedins_bchno,"
               "d.uname spler_name,null spler_pmtno,a.batch_no manu_lotnum,"
               "ifnull(e.manu_name,'') prodentp_name,"
               "case length(ifnull(b.authno,'')) when 0 then '无' else b.authno end aprvno,"
               "date_format(a.prod_date,'%Y-%m-%d') manu_date,"
               "date_format(a.end_date,'%Y-%m-%d') expy_end,"
               "a.tax_price finl_trns_pric,a.amount purc_retn_cnt,'' purc_invo_codg,"
               "c.fphm purc_invo_no,%1,"
               "date_format(c.auditdate,'%Y-%m-%d %H:%i:%s') purc_retn_stoin_time,"
               "c.writeman purc_retn_opter_name,"
               "case when a.tax_price=0 then 1 else 0 end prod_geay_flag,'' memo "
               "from td_in_voice a inner join td_in_head c on c.id=a.id "
               "left join tr_matecode b on b.gid=a.gid "
               "left join tr_provider d on d.uid=c.prov_uid "
               "left join qv_manufacturers e on e.mid=b.prod_uid "
               "where ifnull(b.ybcode,'')<>'' and c.state=1 and ifnull(a.memo,'')<>'医保上传' "
               "and a.id=:id")
        .arg(QLatin1String(RxFlag));
}

QString purchaseReturnLines()
{
    // Pending is tested on note rather than memo. A missing production date is sent as today's,
    // and an empty invoice number as a fixed text.
    return QStringLiteral(
               "select b.ybcode med_list_codg,a.gid fixmedins_hilist_id,"
               "b.comname fixmedins_hilist_name,"
               "concat(cast(a.gid as char(20)),'-',cast(a.batchid as char(20))) "
               "fixmedins_bchno,"
               "d.uname spler_name,null spler_pmtno,a.batch_no manu_lotnum,"
               "e.manu_name prodentp_name,b.authno aprvno,"
               "date_format(ifnull(a.prod_date,now()),'%Y-%m-%d') manu_date,"
               "date_format(a.end_date,'%Y-%m-%d') expy_end,"
               "a.price finl_trns_pric,a.amount purc_retn_cnt,null purc_invo_codg,"
               "case ifnull(c.fphm,'') when '' then '无' else c.fphm end purc_invo_no,%1,"
               "date_format(c.auditdate,'%Y-%m-%d %H:%i:%s') purc_retn_stoin_time,"
               "c.auditman purc_retn_opter_name,null memo "
               "from td_inback_detail a left join td_inback_head c on c.id=a.id "
               "left join tr_matecode b on b.gid=a.gid "
               "left join tr_provider d on d.uid=c.prov_uid "
               "left join qv_manufacturers e on e.mid=b.prod_uid "
               "where a.id=:id and c.state=1 and ifnull(a.note,'')<>'医保上传' "
               "and ifnull(b.ybcode,'')<>''")
        .arg(QLatin1String(RxFlag));
}

// The returned lines of a sale whose sale predates the opening, as a stock gain.
QString saleReturnGainLines()
{
    // Always type 103 with a fixed memo. The key is "document-goods-batch" on the line's own
    // batchid, the form documentGoodsBatch rebuilds when marking. cnt is the absolute amount, so
    // amount -2 gives 2.
    return QStringLiteral(
               "select b.ybcode med_list_codg,'103' inv_chg_type,a.gid fixmedins_hilist_id,"
               "b.comname fixmedins_hilist_name,"
               "concat(cast(a.id as char(20)),'-',cast(a.gid as char(20)),'-',"
               "cast(a.batchid as char(20))) fixmedins_bchno,%1,"
               "case a.batchid when 0 then 1 else 0 end trdn_flag,a.price pric,"
               "abs(a.amount) cnt,date_format(c.oper_date,'%Y-%m-%d %H:%i:%s') inv_chg_time,"
               "'初始化之前的销售顾客要求退货' memo "
               "from td_sale_voice a left join tr_matecode b on b.gid=a.gid "
               "left join td_sale_head c on c.id=a.id "
               "where a.`id`=:id and %2 and ifnull(b.ybcode,'')<>'' and a.amount<=0")
        .arg(QLatin1String(RxFlag), QLatin1String(SalePending));
}

// A purchase return whose purchase predates the opening, as a stock loss.
QString purchaseReturnLossLines()
{
    // Same shape as the gain statement, but type 104, read from td_inback_detail and tested on
    // note.
    return QStringLiteral(
               "select b.ybcode med_list_codg,'104' inv_chg_type,a.gid fixmedins_hilist_id,"
               "b.comname fixmedins_hilist_name,"
               "concat(cast(a.id as char(20)),'-',cast(a.gid as char(20)),'-',"
               "cast(a.batchid as char(20))) fixmedins_bchno,%1,"
               "case a.batchid when 0 then 1 else 0 end trdn_flag,a.price pric,"
               "abs(a.amount) cnt,date_format(c.auditdate,'%Y-%m-%d %H:%i:%s') inv_chg_time,"
               "'初始化之前的采购进货退回给供应商' memo "
               "from td_inback_detail a left join tr_matecode b on b.gid=a.gid "
               "left join td_inback_head c on c.id=a.id "
               "where a.`id`=:id and ifnull(a.note,'')<>'医保上传' and ifnull(b.ybcode,'')<>''")
        .arg(QLatin1String(RxFlag));
}

QString linesStatement(GoodsDocument kind)
{
    // Every statement returned binds only :id, which openPendingLines and openDocument supply.
    switch (kind) {
    case GoodsDocument::Sale:
        return saleLines();
    case GoodsDocument::SaleReturn:
        return saleReturnLines();
    case GoodsDocument::StockTake:
        return stockTakeLines();
    case GoodsDocument::Purchase:
        return purchaseLines();
    case GoodsDocument::PurchaseReturn:
        return purchaseReturnLines();
    case GoodsDocument::SaleReturnAsGain:
        return saleReturnGainLines();
    case GoodsDocument::PurchaseReturnAsLoss:
        return purchaseReturnLossLines();
    }
    return QString();
}

// The marks name a line by its row: the batch key its request carried where that holds the
// line's own batch, else the line's batch (sales and their returns, whose key may name a
// batch sold earlier). Sale marks keep to their sign, so that in a document with both signs
// a sale never marks a return of the same goods and batch (or the other way round).
stores::Mark markOf(GoodsDocument kind)
{
    // Each Mark pairs a table, the assignment that marks it and the where clause naming one row.
    // lineValues binds exactly the names each clause uses: :batchid for ownBatch and :key for the
    // other two clauses.
    const QString sold = QStringLiteral("scflag=99");
    const QString memo = QStringLiteral("memo='医保上传'");
    const QString note = QStringLiteral("note='医保上传'");
    // The line by its own batch, by the batch key "goods-batch", by "document-goods-batch".
    const QString ownBatch = QStringLiteral("`id`=:id and `gid`=:gid and `batchid`=:batchid");
    // goodsBatch rebuilds "gid-batchid" in SQL to compare with the purchase keys, and
    // documentGoodsBatch rebuilds "id-gid-batchid" for stock-takes and the gain and loss kinds.
    // The key sent must match these forms character for character.
    const QString goodsBatch = QStringLiteral(
        "id=:id and gid=:gid and concat(cast(gid as char(20)),'-',cast(batchid as char(20)))=:key");
    const QString documentGoodsBatch
        = QStringLiteral("id=:id and gid=:gid and concat(cast(id as char(20)),'-',"
                         "cast(gid as char(20)),'-',cast(batchid as char(20)))=:key");
    // The sign filters keep a sale's mark and a return's mark apart when one document holds both.
    const QString sale = QStringLiteral(" and amount>0");
    const QString saleReturn = QStringLiteral(" and amount<=0");
    switch (kind) {
    case GoodsDocument::Sale:
        return {QStringLiteral("td_sale_voice"), sold, ownBatch + sale};
    case GoodsDocument::SaleReturn:
        return {QStringLiteral("td_sale_voice"), sold, ownBatch + saleReturn};
    case GoodsDocument::StockTake:
        return {QStringLiteral("td_pd_detail"), memo, documentGoodsBatch};
    case GoodsDocument::Purchase:
        return {QStringLiteral("td_in_voice"), memo, goodsBatch};
    case GoodsDocument::PurchaseReturn:
        return {QStringLiteral("td_inback_detail"), note, goodsBatch};
    case GoodsDocument::SaleReturnAsGain:
        return {QStringLiteral("td_sale_voice"), sold, documentGoodsBatch + saleReturn};
    case GoodsDocument::PurchaseReturnAsLoss:
        return {QStringLiteral("td_inback_detail"), note, documentGoodsBatch};
    }
    return {};
}

// The column that names a line's row beside its goods: the sale's own batch, a sale return's
// batch, else the batch key (which holds the line's batch).
QString lineColumn(GoodsDocument kind)
{
    // A sale uses line_batchid because its key may name an old batch. For example, lines with
    // batches 3 and 7, where 7 names 3 as its old batch, share the key "...-3" but differ in
    // line_batchid.
    switch (kind) {
    case GoodsDocument::Sale:
        return QLatin1String(LineBatchColumn);
    case GoodsDocument::SaleReturn:
        return QStringLiteral("batchid");
    default:
        return QStringLiteral("fixmedins_bchno");
    }
}

} // namespace

int GoodsDocumentStore::openHeader(db::Query &query, GoodsDocument kind, int documentId)
{
    return Idb::instance().Open(query, headerStatement(kind),
                                {{QStringLiteral(":id"), documentId}});
}

QDateTime GoodsDocumentStore::headerDate(const db::Query &header, GoodsDocument kind)
{
    // Reads the date column that headerStatement selected for the kind; the header must already be
    // on a row.
    switch (kind) {
    case GoodsDocument::Sale:
    case GoodsDocument::SaleReturn:
    case GoodsDocument::SaleReturnAsGain:
        return header.field(QStringLiteral("oper_date")).asDateTime();
    case GoodsDocument::StockTake:
        return header.field(QStringLiteral("writedate")).asDateTime();
    case GoodsDocument::Purchase:
    case GoodsDocument::PurchaseReturn:
    case GoodsDocument::PurchaseReturnAsLoss:
        return header.field(QStringLiteral("auditdate")).asDateTime();
    }
    return QDateTime();
}

int GoodsDocumentStore::openPendingLines(db::Query &query, GoodsDocument kind, int documentId)
{
    // Duplicates are dropped straight after opening, so each pair of goods and line column appears
    // once.
    if (Idb::instance().Open(query, linesStatement(kind), {{QStringLiteral(":id"), documentId}})
        != 0)
        return -1;
    keepOneRowPerLine(query, kind);
    return 0;
}

int GoodsDocumentStore::openDocument(db::Query &header, db::Query &lines, GoodsDocument kind,
                                     int documentId, db::Dialect dialect)
{
    // For other database kinds the header and lines are two queries. An empty header returns 0 and
    // leaves lines unopened.
    if (dialect != db::Dialect::MySql) {
        if (openHeader(header, kind, documentId) != 0)
            return -1;
        if (header.isEmpty())
            return 0;
        header.first();
        return openPendingLines(lines, kind, documentId);
    }
    // The header's columns, a column that is null where no line joined, the line's columns.
    static const QString marker = QStringLiteral("pending_line_row");
    // MySQL gets one round trip. The header subquery is left-joined on 1=1 to the lines statement,
    // whose leading "select " is cut off and replaced with a constant marker column. So "select
    // b.ybcode ..." becomes "select 1 pending_line_row,b.ybcode ...". A header with no pending
    // lines still gives one row, with a null marker.
    const QString sql = QStringLiteral("select h.*,l.* from (") + headerStatement(kind)
                        + QStringLiteral(") h left join (select 1 ") + marker + QLatin1Char(',')
                        + linesStatement(kind).mid(int(qstrlen("select ")))
                        + QStringLiteral(") l on 1=1");
    if (Idb::instance().Open(lines, sql, {{QStringLiteral(":id"), documentId}}) != 0)
        return -1;
    // The marker's position splits each row: the columns before it are the header's and those
    // after it are the line's. Without the marker the call returns -1.
    const int split = lines.fieldIndex(marker);
    if (split < 0)
        return -1;
    const QStringList names = lines.fieldNames();
    const QVector<int> types = lines.fieldTypeIds();
    QVector<QVector<QVariant>> headerRows, lineRows;
    // The header part repeats on every row, so only the first copy is kept. Rows with a null
    // marker carry no line and are skipped.
    for (const QVector<QVariant> &row : lines.allRows()) {
        if (headerRows.isEmpty())
            headerRows << row.mid(0, split);
        if (!row.at(split).isNull())
            lineRows << row.mid(split + 1);
    }
    // Both queries are refilled from their slices of the names, values and types. When no row came
    // back, neither gets rows and the call returns 0, as the two-query path does for an empty
    // header.
    header.setRows(names.mid(0, split), headerRows, types.mid(0, split));
    header.first();
    lines.setRows(names.mid(split + 1), lineRows, types.mid(split + 1));
    keepOneRowPerLine(lines, kind);
    return 0;
}

int GoodsDocumentStore::objectColumns(GoodsDocument kind, const db::Query &lines)
{
    // For a sale, line_batchid comes after the columns of the sent object, so its index equals the
    // count of object columns. Other kinds, or a sale without that column, count every column.
    const int own
        = kind == GoodsDocument::Sale ? lines.fieldIndex(QLatin1String(LineBatchColumn)) : -1;
    return own >= 0 ? own : lines.fieldCount();
}

void GoodsDocumentStore::keepOneRowPerLine(db::Query &lines, GoodsDocument kind)
{
    // A line as its mark names it: the goods and its row's batch or batch key.
    const int gid = lines.fieldIndex(QStringLiteral("fixmedins_hilist_id"));
    // Rows are keyed by goods id and lineColumn's value as text. The first row of each pair is
    // kept in order and later ones are dropped, so rows (12,"N01-12-3") twice keep only the first.
    // The query is refilled only when something was dropped, and is left untouched when either
    // column is missing.
    const int key = lines.fieldIndex(lineColumn(kind));
    if (gid < 0 || key < 0)
        return;
    QSet<QPair<QString, QString>> seen;
    QVector<QVector<QVariant>> rows;
    for (const QVector<QVariant> &row : lines.allRows())
        if (!seen.contains({row.value(gid).toString(), row.value(key).toString()})) {
            seen.insert({row.value(gid).toString(), row.value(key).toString()});
            rows << row;
        }
    if (rows.size() != lines.recordCount())
        lines.setRows(lines.fieldNames(), rows, lines.fieldTypeIds());
}

GoodsDocumentStore::LineKey GoodsDocumentStore::lineKey(GoodsDocument kind, const db::Query &lines)
{
    // Reads the current row. batchid is filled only for the two sale kinds, from line_batchid or
    // batchid; for the other kinds it stays empty and lineValues binds key instead.
    LineKey line;
    line.gid = lines.field(QStringLiteral("fixmedins_hilist_id")).asString();
    line.key = lines.field(QStringLiteral("fixmedins_bchno")).asString();
    if (kind == GoodsDocument::Sale || kind == GoodsDocument::SaleReturn)
        line.batchid = lines.field(lineColumn(kind)).asString();
    return line;
}

namespace {

db::Bindings lineValues(GoodsDocument kind, int documentId, const GoodsDocumentStore::LineKey &line)
{
    // Every mark and pending test binds :id and :gid, plus :batchid for the sale kinds or :key for
    // the rest, matching the names in markOf's clauses.
    db::Bindings values{{QStringLiteral(":id"), documentId}, {QStringLiteral(":gid"), line.gid}};
    switch (kind) {
    case GoodsDocument::Sale:
    case GoodsDocument::SaleReturn:
        values << std::pair{QStringLiteral(":batchid"), QVariant(line.batchid)};
        break;
    default:
        values << std::pair{QStringLiteral(":key"), QVariant(line.key)};
        break;
    }
    return values;
}

} // namespace

int GoodsDocumentStore::markLine(db::Query &query, GoodsDocument kind, int documentId,
                                 const LineKey &line)
{
    return stores::markRows(query, markOf(kind), lineValues(kind, documentId, line));
}

int GoodsDocumentStore::saleLinesOfKey(db::Query &query, int documentId, const LineKey &line,
                                       QStringList &unmarked)
{
    // Finds every sold line of the document that the sale statement would give this key, since
    // lines sharing an old batch share a key. It returns how many there are and puts in unmarked
    // the own batchids still pending, ordered by batchid, or returns -1 when the open fails.
    unmarked.clear();
    // The key as the sale statement makes it: the sale's number, the goods and the batch the
    // line names.
    if (Idb::instance().Open(query,
                             QStringLiteral("select a.batchid,%1 pending from td_sale_voice a "
                                            "inner join td_sale_head c on c.id=a.id "
                                            "where a.id=:id and a.gid=:gid and a.amount>0 and "
                                            "concat(c.num,'-',cast(a.gid as char(10)),'-',%2)=:key "
                                            "order by a.batchid")
                                 .arg(QLatin1String(SalePending), QLatin1String(SaleBatch)),
                             {{QStringLiteral(":id"), documentId},
                              {QStringLiteral(":gid"), line.gid},
                              {QStringLiteral(":key"), line.key}})
        != 0)
        return -1;
    int lines = 0;
    // Every row is counted. Column 1 is the SalePending test, non-zero while scflag is not 99.
    for (query.first(); !query.eof(); query.next(), ++lines)
        if (query.field(1).asInteger() != 0)
            unmarked << query.field(0).asString();
    query.close();
    return lines;
}

int GoodsDocumentStore::linePending(db::Query &query, GoodsDocument kind, int documentId,
                                    const LineKey &line)
{
    // Uses the mark's own pending statement with the same bindings as markLine, so both address
    // the same row.
    return stores::anyCounted(query, markOf(kind).pendingStatement(),
                              lineValues(kind, documentId, line));
}

int GoodsDocumentStore::openDocumentList(db::Query &query, int unitId, const QDate &from,
                                         const QDate &to, bool uploaded)
{
    // Only lines the uploaders would send count as pending, one per goods and batch as each
    // is sent and marked: a stock-take line whose quantities agree, a sale line of goods kind
    // 2 and a document whose header the uploaders do not read (state other than 1) are never
    // sent, so they would keep their document listed for ever.
    const QString cmp = uploaded ? QStringLiteral("=") : QStringLiteral("<>");
    // Each branch counts distinct goods and batch pairs per document and tags it lx: 1 for sold
    // lines, 2 for returned lines, 3 purchase, 4 purchase return, 5 stock-take, and 6 material
    // issue, which uses count(*) and in_flag. Sales count only with rylb 0, and returned lines
    // skip the goods-kind test. union drops identical rows across branches.
    const QString sql
        = QStringLiteral(
              "select b.id,b.num,count(distinct a.gid,a.batchid) ts,"
              "case when a.amount>0 then 1 else 2 end lx "
              "from td_sale_voice a,td_sale_head b,tr_matecode c where a.id=b.id and "
              "a.gid=c.gid and b.oper_date between :from and :to and b.uid=:uid "
              "and ifnull(a.scflag,0) %1 99 and ifnull(c.ybcode,'')<>'' and b.rylb=0 "
              "and (a.amount<=0 or exists(select 1 from tr_matecode_ext ext "
              "where ext.gid=a.gid and ext.splb<>2)) "
              "group by b.id,b.num,case when a.amount>0 then 1 else 2 end"
              " union "
              "select b.id,b.num,count(distinct a.gid,a.batchid) ts,3 lx from td_in_voice "
              "a,td_in_head b,tr_matecode c "
              "where b.state=1 and a.gid=c.gid and a.id=b.id and "
              "b.auditdate between :from and :to and b.uid=:uid "
              "and ifnull(a.memo,'') %1 '医保上传' and ifnull(c.ybcode,'')<>'' "
              "group by b.id,b.num"
              " union "
              "select b.id,b.num,count(distinct a.gid,a.batchid) ts,4 lx from td_inback_detail "
              "a,td_inback_head b,"
              "tr_matecode c where b.state=1 and a.gid=c.gid and a.id=b.id and "
              "b.writedate between :from and :to and b.uid=:uid "
              "and ifnull(a.note,'') %1 '医保上传' and ifnull(c.ybcode,'')<>'' "
              "group by b.id,b.num"
              " union "
              "select a.id,b.num,count(distinct a.gid,a.batchid) ts,5 lx from td_pd_detail "
              "a,td_pd_header b,"
              "tr_matecode c where b.state=1 and a.gid=c.gid and a.id=b.id and "
              "b.writedate between :from and :to and b.uid=:uid "
              "and ifnull(a.memo,'') %1 '医保上传' and a.stock_amt<>a.check_amt "
              "and ifnull(c.ybcode,'')<>'' group by a.id,b.num"
              " union "
              "select a.id,b.num,count(*) ts,6 as lx from td_clly_detail a,td_clly_header b,"
              "tr_matecode c where b.state=1 and a.gid=c.gid and a.id=b.id and "
              "b.writedate between :from and :to and b.uid=:uid "
              "and a.in_flag %1 99 and ifnull(c.ybcode,'')<>'' group by a.id,b.num")
              .arg(cmp);
    // The range is bound as text from the start of from to the last second of to, so equal days
    // cover that one whole day.
    return Idb::instance().Open(
        query, sql,
        {{QStringLiteral(":from"), from.toString(QStringLiteral("yyyy-MM-dd 00:00:00"))},
         {QStringLiteral(":to"), to.toString(QStringLiteral("yyyy-MM-dd 23:59:59"))},
         {QStringLiteral(":uid"), unitId}});
}

int GoodsDocumentStore::openDocumentLines(db::Query &query, int listType, int documentId)
{
    // Holds the SQL pieces that differ by list type; each piece is a literal placed into the
    // shared template below.
    struct Source
    {
        const char *lines, *header, *date, *amount, *uploaded, *price, *batchColumns, *extra;
    };
    static const char saleBatch[] = "a.prod_date,a.end_date,a.batch_no";
    static const char noBatch[] = "null prod_date,null end_date,'' batch_no";
    Source s;
    switch (listType) {
    case ListSale:
    case ListSaleReturn:
        // Sales and sale returns share one source; the listType value itself is written out as lx.
        s = {"td_sale_voice",         "td_sale_head", "oper_date", "a.amount",
             "ifnull(a.scflag,0)=99", "a.price",      saleBatch,   ""};
        break;
    case ListPurchase:
        s = {"td_in_voice", "td_in_head", "writedate", "a.amount", "ifnull(a.memo,'')='医保上传'",
             "a.tax_price", saleBatch,    ""};
        break;
    case ListPurchaseReturn:
        s = {"td_inback_detail",
             "td_inback_head",
             "writedate",
             "a.amount",
             "ifnull(a.note,'')='医保上传'",
             "a.price",
             saleBatch,
             ""};
        break;
    case ListStockTake:
        s = {"td_pd_detail",
             "td_pd_header",
             "writedate",
             "abs(a.stock_amt-a.check_amt)",
             "ifnull(a.memo,'')='医保上传'",
             "a.inprice",
             noBatch,
             " and a.stock_amt<>a.check_amt"};
        break;
    case ListMaterialIssue:
        s = {"td_clly_detail",
             "td_clly_header",
             "writedate",
             "a.amount",
             "ifnull(a.memo,'')='医保上传'",
             "a.inprice",
             noBatch,
             ""};
        break;
    default:
        // An unknown type closes the query and returns -1 without running anything.
        query.close();
        return -1;
    }
    // in_flag and ybcode become display texts: one for a line whose mark test holds and one for a
    // pending line, and for ybcode one text when length(b.ybcode) is 0 and another otherwise.
    // uploaded goes through fromUtf8 because it holds non-ASCII text, while the other pieces are
    // ASCII and use QLatin1String.
    const QString sql
        = QStringLiteral(
              "select %1 lx,year(d.%2) nd,a.gid,%3 amount,%4,d.%2 createdate,'' memo,a.id,"
              "a.batchid,case when %5 then '已传' else '待传' end in_flag,%6 inprice,"
              "b.goodsno,b.comname,b.authno,b.spec,b.unit,c.manu_name,"
              "case length(b.ybcode) when 0 then '不需传输' else '正常' end ybcode "
              "from %7 a left join tr_matecode b on b.gid=a.gid "
              "left join qv_manufacturers c on c.mid=b.prod_uid "
              "left join %8 d on d.id=a.id where a.id=:id%9")
              .arg(listType)
              .arg(QLatin1String(s.date), QLatin1String(s.amount), QLatin1String(s.batchColumns),
                   QString::fromUtf8(s.uploaded), QLatin1String(s.price), QLatin1String(s.lines),
                   QLatin1String(s.header), QLatin1String(s.extra));
    return Idb::instance().Open(query, sql, {{QStringLiteral(":id"), documentId}});
}

} // namespace htsys
