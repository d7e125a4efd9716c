/*
 * Each function builds one statement for the outpatient medical-record upload, binds a visit id or
 * a day range, and returns what Idb gives. The visit list joins the host's visit, patient, case,
 * doctor and department tables to yb_dzbl_sc. markMedicalRecordUploaded keeps one row per visit in
 * yb_dzbl_sc: it looks the row up first, then picks update or insert. Where the SQL differs
 * between SQL Server and the other dialect, sqlServer() chooses the text at the moment each
 * statement is built.
 */
#include "stores/MedicalRecordStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

#include <QDateTime>

namespace htsys::stores {

namespace {

// The dialect is read on every call, not cached, so each statement matches the session's dialect
// at that moment.
bool sqlServer()
{
    return currentDialect() == db::Dialect::SqlServer;
}

// Binds the visit id to :visit through boundText; every visit statement below names its visit by
// that one placeholder.
db::Bindings visit(const QString &visitId)
{
    return {{QStringLiteral(":visit"), boundText(visitId)}};
}

} // namespace

int openMedicalRecordVisits(db::Query &query, const QDate &from, const QDate &to, int unitId,
                            bool withMa)
{
    // A visit with no upload row gets a null j.status from the left join; the null fallback turns
    // it into 0, shown as "未传". SQL Server spells that fallback isnull, the other dialect ifnull.
    const QString orZero = sqlServer() ? QStringLiteral("isnull") : QStringLiteral("ifnull");
    QString sql = QStringLiteral(
        "select a.*,b.address,b.mobile,b.sr,case b.sex when '1' then '男' when '2' then '女' "
        "else b.sex end sex,b.profession zydm,'01' mzdm,9 hyzk,'01' lxdhlbdm,b.certif,"
        "b.certif_no,b.ybcard,c.xbs,c.tw,c.mb,c.hx,c.ssy,c.szy,c.tgjc,c.yz,f.pname ysxm,"
        "c.jbms zs,c.jbbm,d.uname ksmc,d.postcode,c.ba,i.note ");
    // ma goes in before the upload columns, so with withMa set every later column of the result
    // moves one place right.
    if (withMa)
        sql += QStringLiteral(",c.ma ");
    sql += QStringLiteral(",j.scdate,case %1(j.status,0) when 0 then '未传' when 1 then '已传' "
                          "else '未知' end status,k.pname ")
               .arg(orZero);
    // The inner join to out_recipe on prescription 1 drops visits without a settled first
    // prescription. The left joins keep visits that lack a patient, case, doctor or upload row,
    // with those columns null.
    sql += QStringLiteral(
        "from out_clinicinfo a left join tr_member b on b.cardno=a.binglihao "
        "left join out_patientinfo c on c.jiuzhenid=a.jiuzhenid "
        "left join tr_unit d on d.uid=a.keshibm left join tr_health e on e.cardno=a.binglihao "
        "left join tr_person f on f.pid=a.yishengbm "
        "inner join out_recipe i on i.jiuzhenid=a.jiuzhenid and i.chufanglh=1 "
        "left join yb_dzbl_sc j on j.mdtrt_sn=a.jiuzhenid left join tr_person k on k.pid=j.empid "
        "where (a.JiuZhenRQ between :from and :to) and a.uid=:uid and a.YZBZ=1 "
        "and i.JieSuanBZ=1");
    // One date becomes a whole day: from starts at 00:00:00 and to ends at 23:59:59.997. The .997
    // stays inside SQL Server datetime precision, which would round .999 up to the next day.
    return Idb::instance().Open(
        query, sql,
        {{QStringLiteral(":from"), from.toString(QStringLiteral("yyyy-MM-dd 00:00:00"))},
         {QStringLiteral(":to"), to.toString(QStringLiteral("yyyy-MM-dd 23:59:59.997"))},
         {QStringLiteral(":uid"), unitId}});
}

int openMedicalRecordView(db::Query &query, const QString &mdtrtSn)
{
    return Idb::instance().Open(
        query, QStringLiteral("select * from insertfixmedinsmedrcdinfo where mdtrt_sn=:visit"),
        visit(mdtrtSn));
}

int markMedicalRecordUploaded(db::Query &query, const QString &mdtrtSn, int empid)
{
    Idb &db = Idb::instance();
    // A failed lookup returns -1 before anything is written.
    if (db.Open(query, QStringLiteral("select mdtrt_sn from yb_dzbl_sc where mdtrt_sn=:visit"),
                visit(mdtrtSn))
        != 0)
        return -1;
    // Whether a row exists is read before close, which discards the result set.
    const bool stored = !query.isEmpty();
    query.close();
    // Both branches write the same empid and status 1; scdate is the time of this call.
    const db::Bindings values = {{QStringLiteral(":empid"), empid},
                                 {QStringLiteral(":scdate"), QDateTime::currentDateTime()}};
    if (stored)
        return execByKey(query,
                         QStringLiteral("update yb_dzbl_sc set empid=:empid,status=1,"
                                        "scdate=:scdate where mdtrt_sn=:visit"),
                         visit(mdtrtSn), values);
    // Reached only when the lookup found no row for the visit.
    return db.Exec(query,
                   QStringLiteral("insert into yb_dzbl_sc(mdtrt_sn,empid,status,scdate) "
                                  "values(:visit,:empid,1,:scdate)"),
                   values + visit(mdtrtSn));
}

int openTreatmentVisit(db::Query &query, const QString &visitId)
{
    // mdtrt_id and psn_no are typed nulls, so the columns have a text type. SQL Server's style 120
    // in char(19) and date_format's pattern both give begntime as "yyyy-MM-dd HH:mm:ss".
    const QString sql
        = sqlServer()
              ? QStringLiteral("select JiuZhenid mdtrt_sn,cast(null as varchar(30)) mdtrt_id,"
                               "cast(null as varchar(30)) psn_no,"
                               "convert(char(19),jiuzhenrq,120) begntime,1 vali_flag "
                               "from out_clinicinfo where jiuzhenid=:visit")
              : QStringLiteral("select JiuZhenid mdtrt_sn,cast(null as char(30)) mdtrt_id,"
                               "cast(null as char(30)) psn_no,"
                               "date_format(jiuzhenrq,'%Y-%m-%d %H:%i:%s') begntime,1 vali_flag "
                               "from out_clinicinfo where jiuzhenid=:visit");
    return Idb::instance().Open(query, sql, visit(visitId));
}

int openVisitCaseRecords(db::Query &query, const QString &visitId)
{
    return Idb::instance().Open(
        query, QStringLiteral("select * from out_patientinfo where jiuzhenid=:visit"),
        visit(visitId));
}

// Only the drug name yaoming is read, and vali_flag is the constant text '1' on every line.
int openVisitPrescriptionLines(db::Query &query, const QString &visitId)
{
    return Idb::instance().Open(
        query,
        QStringLiteral("select yaoming rx_detl_name,'1' vali_flag from out_recipedetail "
                       "where jiuzhenid=:visit"),
        visit(visitId));
}

} // namespace htsys::stores
