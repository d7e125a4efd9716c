/*
 * Builds the reads behind the examination and laboratory report uploads and runs each through Idb
 * with bound values. openReportVisits lists the visits that have lines of a charge class;
 * openReportHead and openReportItems then read one visit's head and lines. All three take the
 * class from chargeClass, so a kind maps to the same "23" or "22" everywhere. The head statements
 * are put together as text for the session's dialect, with the settlement day and the
 * null-to-empty wrapper chosen per dialect. Both heads end in one shared source clause bound on
 * :visit.
 */
#include "stores/ClinicalReportStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "stores/BoundText.h"

namespace htsys::stores {

namespace {

QString chargeClass(ReportKind kind)
{
    // Any kind other than Examination gets "22", so an added enum value would be read as a
    // laboratory test.
    return kind == ReportKind::Examination ? QStringLiteral("23") : QStringLiteral("22");
}

bool sqlServer()
{
    // The dialect is asked on every call, so each statement follows the session's dialect at the
    // time it is built.
    return currentDialect() == db::Dialect::SqlServer;
}

// The settlement day as "yyyy-mm-dd" text, null without a settlement.
QString settlementDay()
{
    // Style 120 of convert gives "yyyy-mm-dd hh:mi:ss", and char(10) keeps its first ten
    // characters, the day; date_format yields the same form on the other dialect. A null JSRQ2,
    // where no settlement joined, stays null in both.
    return sqlServer() ? QStringLiteral("convert(char(10),b.JSRQ2,120)")
                       : QStringLiteral("date_format(b.JSRQ2,'%Y-%m-%d')");
}

QString orEmpty(const char *column)
{
    // orEmpty("b.zxlsh") gives "isnull(b.zxlsh,'')" on SQL Server and "ifnull(b.zxlsh,'')"
    // otherwise, so a visit without a settlement yields empty ids rather than nulls.
    return QStringLiteral("%1(%2,'')")
        .arg(sqlServer() ? QStringLiteral("isnull") : QStringLiteral("ifnull"),
             QString::fromLatin1(column));
}

// The visit's sale, its settlement (by the sale's message id) and the doctor and
// department of its first prescription.
const char *const HeadSource
    = " from TD_SALE_HEAD a left join yb_mzjs_gjpt b on b.YYLSH=a.JYLSH "
      "left join out_recipe c on c.jiuzhenid=a.jiuzhenid and c.chufanglh=1 "
      "left join tr_person d on d.pid=c.yishengbm "
      "left join tr_unit e on e.uid=c.keshibm "
      "where a.JiuZhenid=:visit";

// The organisation's values stand in the select list as quoted texts: a bound value there
// does not reach the database as the driver binds it.
QString examinationHead(const QString &unitName)
{
    // The day is built once and used four times as %3: exam_date, rpt_date, cma_date and sapl_date
    // all take the settlement day.
    const QString day = settlementDay();
    // The arguments fill %1 to %4 in order. The literal columns ('' texts and the '1' of
    // vali_flag) give every platform member a column even where the host holds nothing for it.
    return QStringLiteral(
               "select a.JiuZhenid mdtrt_sn,%1 mdtrt_id,%2 psn_no,a.JiuZhenid appy_no,"
               "'数字摄影' appy_doc_name,a.JiuZhenid rpotc_no,'' rpotc_type_code,"
               "'' exam_rpotc_name,%3 exam_date,%3 rpt_date,%3 cma_date,%3 sapl_date,"
               "'' spcm_no,'' spcm_name,'' exam_type_code,'' exam_item_code,"
               "'' exam_type_name,'' exam_item_name,'' inhosp_exam_item_code,"
               "'' inhosp_exam_item_name,'' exam_part,'' exam_rslt_poit_flag,'' exam_rslt_abn,"
               "'' exam_ccls,%4 appy_org_name,e.note appy_dept_code,"
               "e.note exam_dept_code,'' ipt_dept_code,'' ipt_dept_name,"
               "d.school bilg_dr_codg,d.pname bilg_dr_name,'' exe_org_name,'1' vali_flag")
               .arg(orEmpty("b.zxlsh"), orEmpty("b.GRBH"), day,
                    db::quote(unitName, currentDialect()))
           + QString::fromUtf8(HeadSource);
}

QString laboratoryHead(const QString &institutionCode, const QString &unitName)
{
    // Here %3 is the settlement day, and %4 and %5 are the quoted institution code and unit name.
    // Each of these two appears twice, for the applying and the examining organisation; arg
    // replaces a number at every place it occurs.
    return QStringLiteral(
               "select a.JiuZhenid mdtrt_sn,%1 mdtrt_id,%2 psn_no,a.JiuZhenid appy_no,"
               "%4 appy_org_code,%5 appy_org_name,d.school bilg_dr_codg,"
               "d.pname bilg_dr_name,%4 exam_org_code,%5 exam_org_name,"
               "e.note appy_dept_code,e.note exam_dept_code,'' exam_mtd,a.JiuZhenid rpotc_no,"
               "'' exam_item_code,'' exam_item_name,'' inhosp_exam_item_code,"
               "'' inhosp_exam_item_name,%3 rpt_date,d.pname rpot_doc,0 exam_charge,"
               "'1' vali_flag")
               .arg(orEmpty("b.zxlsh"), orEmpty("b.GRBH"), settlementDay(),
                    db::quote(institutionCode, currentDialect()),
                    db::quote(unitName, currentDialect()))
           + QString::fromUtf8(HeadSource);
}

} // namespace

// The bounds take in both whole days: from starts at 00:00:00 and to ends at 23:59:59, so equal
// dates select exactly that day.
int openReportVisits(db::Query &query, ReportKind kind, const QDate &from, const QDate &to)
{
    return Idb::instance().Open(
        query,
        // The date is the first prescription's: joined with every prescription, each line
        // would be counted once per prescription of the visit.
        QStringLiteral("select a.chufangrq,b.jiuzhenid,count(*) sl,b.hesuanbm "
                       "from out_recipe a,out_recipedetail b where a.jiuzhenid=b.jiuzhenid "
                       "and a.chufanglh=1 and b.hesuanbm=:kind "
                       "and a.chufangrq between :from and :to "
                       "group by b.jiuzhenid,b.hesuanbm,a.chufangrq having count(*)>0"),
        {{QStringLiteral(":kind"), chargeClass(kind)},
         {QStringLiteral(":from"), from.toString(QStringLiteral("yyyy-MM-dd 00:00:00"))},
         {QStringLiteral(":to"), to.toString(QStringLiteral("yyyy-MM-dd 23:59:59"))}});
}

int openReportHead(db::Query &query, ReportKind kind, const QString &visitId,
                   const QString &institutionCode, const QString &unitName)
{
    // The kind alone picks the statement. Only :visit is bound, because the organisation's values
    // are already quoted into the text; institutionCode is used only by the laboratory head.
    return Idb::instance().Open(query,
                                kind == ReportKind::Examination
                                    ? examinationHead(unitName)
                                    : laboratoryHead(institutionCode, unitName),
                                {{QStringLiteral(":visit"), boundText(visitId)}});
}

int openReportItems(db::Query &query, ReportKind kind, const QString &visitId)
{
    // Unlike the visit list, this reads the lines of every prescription of the visit, not only the
    // first prescription's; exam_charge is the line's amount jine.
    return Idb::instance().Open(
        query,
        QStringLiteral("select JiuZhenid appy_no,jiuzhenid rpotc_no,ybcode exam_item_code,"
                       "yaoming exam_item_name,yaopinid inhosp_exam_item_code,"
                       "yaoming inhosp_exam_item_name,jine exam_charge from out_recipedetail "
                       "where jiuzhenid=:visit and hesuanbm=:kind"),
        {{QStringLiteral(":visit"), boundText(visitId)},
         {QStringLiteral(":kind"), chargeClass(kind)}});
}

} // namespace htsys::stores
