/*
 * Free functions over yb_mtbba and two lookup lists. Each one opens or executes on the caller's
 * query through Idb. Every filing read shares one fixed column list, and the where and order text
 * is appended to it. addFilingOnce checks before it inserts. It selects by serial number and
 * returns 0 untouched when a row exists. Otherwise it inserts all sixteen columns. The disease
 * list takes the schema prefix only when it is a plain name ending in a dot.
 */
#include "stores/ChronicFilingStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

#include <QRegularExpression>

namespace htsys::stores {

namespace {

// The trailing space lets filings() append a "where" clause directly. The sixteen columns are in
// the same order as addFilingOnce's insert.
const char *const FilingColumns
    = "select psn_no,insutype,opsp_dise_code,opsp_dise_name,tel,addr,insu_optins,"
      "ide_fixmedins_no,ide_fixmedins_name,hosp_ide_date,diag_dr_codg,diag_dr_name,begndate,"
      "enddate,file_no,trt_dcla_detl_sn from yb_mtbba ";

QString filings(const char *rest)
{
    return QString::fromLatin1(FilingColumns) + QString::fromLatin1(rest);
}

// The one serial binding, shared by openFiling, addFilingOnce and deleteFiling.
db::Bindings serialValue(const QString &serial)
{
    return {{QStringLiteral(":serial"), boundText(serial)}};
}

// The catalogue schema is the module's own prefix ("qtk."); anything else is not a schema.
QString schemaPrefix(const QString &schema)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+\\.$"));
    // "qtk." is kept as it is. "qtk", without the dot, or "a.b." gives an empty prefix, so the
    // table is named without a schema.
    return plain.match(schema).hasMatch() ? schema : QString();
}

} // namespace

int openFilingsInForce(db::Query &query)
{
    // SQL Server compares with getdate(); every other dialect uses now().
    const bool sqlServer = currentDialect() == db::Dialect::SqlServer;
    return Idb::instance().Open(query, filings(sqlServer ? "where enddate>getdate() order by "
                                                           "hosp_ide_date desc"
                                                         : "where enddate>now() order by "
                                                           "hosp_ide_date desc"));
}

int openFilingsOfPerson(db::Query &query, const QString &psnNo)
{
    return Idb::instance().Open(query, filings("where psn_no=:psn_no"),
                                {{QStringLiteral(":psn_no"), boundText(psnNo)}});
}

int openFiling(db::Query &query, const QString &serial)
{
    return Idb::instance().Open(query, filings("where trt_dcla_detl_sn=:serial"),
                                serialValue(serial));
}

int addFilingOnce(db::Query &query, const FilingRow &row, bool *added)
{
    // Reset first, so *added stays false on every early return, including an existing serial. A
    // null pointer is allowed.
    if (added)
        *added = false;
    Idb &db = Idb::instance();
    if (db.Open(
            query,
            QStringLiteral("select trt_dcla_detl_sn from yb_mtbba where trt_dcla_detl_sn=:serial"),
            serialValue(row.trt_dcla_detl_sn))
        != 0)
        return -1;
    // A row already holds the serial, so 0 is returned without an insert.
    if (!query.isEmpty())
        return 0;
    // The three dates are bound as QDate values; every other field goes through boundText.
    const int result = db.Exec(
        query,
        QStringLiteral("insert into yb_mtbba(psn_no,insutype,opsp_dise_code,opsp_dise_name,tel,"
                       "addr,insu_optins,ide_fixmedins_no,ide_fixmedins_name,hosp_ide_date,"
                       "diag_dr_codg,diag_dr_name,begndate,enddate,file_no,trt_dcla_detl_sn) "
                       "values(:psn_no,:insutype,:opsp_dise_code,:opsp_dise_name,:tel,:addr,"
                       ":insu_optins,:ide_fixmedins_no,:ide_fixmedins_name,:hosp_ide_date,"
                       ":diag_dr_codg,:diag_dr_name,:begndate,:enddate,:file_no,:serial)"),
        {{QStringLiteral(":psn_no"), boundText(row.psn_no)},
         {QStringLiteral(":insutype"), boundText(row.insutype)},
         {QStringLiteral(":opsp_dise_code"), boundText(row.opsp_dise_code)},
         {QStringLiteral(":opsp_dise_name"), boundText(row.opsp_dise_name)},
         {QStringLiteral(":tel"), boundText(row.tel)},
         {QStringLiteral(":addr"), boundText(row.addr)},
         {QStringLiteral(":insu_optins"), boundText(row.insu_optins)},
         {QStringLiteral(":ide_fixmedins_no"), boundText(row.ide_fixmedins_no)},
         {QStringLiteral(":ide_fixmedins_name"), boundText(row.ide_fixmedins_name)},
         {QStringLiteral(":hosp_ide_date"), row.hosp_ide_date},
         {QStringLiteral(":diag_dr_codg"), boundText(row.diag_dr_codg)},
         {QStringLiteral(":diag_dr_name"), boundText(row.diag_dr_name)},
         {QStringLiteral(":begndate"), row.begndate},
         {QStringLiteral(":enddate"), row.enddate},
         {QStringLiteral(":file_no"), boundText(row.file_no)},
         {QStringLiteral(":serial"), boundText(row.trt_dcla_detl_sn)}});
    // Set only when the insert gave 0.
    if (result == 0 && added)
        *added = true;
    return result;
}

int deleteFiling(db::Query &query, const QString &serial)
{
    // Runs through execByKey, with the serial as the key.
    return execByKey(query, QStringLiteral("delete from yb_mtbba where trt_dcla_detl_sn=:serial"),
                     serialValue(serial));
}

int openChronicDiseases(db::Query &query, const QString &catalogueSchema)
{
    // Only rows with vali_flag '1' are listed.
    return Idb::instance().Open(query, QStringLiteral("select opsp_dise_code,opsp_dise_name from ")
                                           + schemaPrefix(catalogueSchema)
                                           + QStringLiteral("yb_mzmtb where vali_flag='1'"));
}

int openLicensedPractitioners(db::Query &query, int orgid)
{
    // The orgid is bound as an int. Only rows with state 1 and a positive is_licensed are listed.
    return Idb::instance().Open(
        query,
        QStringLiteral("select school,pname from tr_person where state=1 and is_licensed>0 "
                       "and orgid=:orgid"),
        {{QStringLiteral(":orgid"), orgid}});
}

} // namespace htsys::stores
