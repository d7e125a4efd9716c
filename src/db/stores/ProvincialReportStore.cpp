/*
 * Builds and runs the provincial report screen's statements through Idb on the caller's query,
 * with values bound and the host's non-ASCII view names quoted for the current dialect. The list
 * reads (openList and the open* calls) leave their rows in query for the caller to walk. The
 * single-row reads (readOperator, patientCardNo, hasUploadLog) copy what they need into out
 * parameters and then close the query. The record page list joins the upload log, so openList
 * creates that table first. Laboratory flags work at two levels: out_jymx lines first, then
 * out_jybgd reports, whose scflag2 is set only once every line of the report is flagged.
 */
#include "stores/ProvincialReportStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

#include <QSet>

namespace htsys::db {

namespace {

// True when the session's dialect is SQL Server; the other branches write the non-SQL Server form
// of a statement.
bool sqlServer()
{
    return currentDialect() == Dialect::SqlServer;
}

// A name of the host's views, which are Chinese.
QString id(const char *name)
{
    // Quoted by quoteIdentifier for the current dialect, so the UTF-8 name can stand as a table or
    // column in the statement.
    return quoteIdentifier(QString::fromUtf8(name), currentDialect());
}

QString now()
{
    // The database's clock is written into the statement rather than bound, so upload times come
    // from the server.
    return sqlServer() ? QStringLiteral("getdate()") : QStringLiteral("now()");
}

QString dayStart(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

QString dayEnd(const QDate &day)
{
    // 23:59:59.997 is the latest time a SQL Server datetime holds, so a between running from
    // dayStart to dayEnd takes every moment of the last day without reaching the next.
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59.997");
}

Bindings reportKey(const QString &visit, const QString &number)
{
    // The visit and report number that every single-report statement names as :visit and :number.
    return {{":visit", stores::boundText(visit)}, {":number", stores::boundText(number)}};
}

} // namespace

int ProvincialReportStore::exec(const QString &sql, const Bindings &values)
{
    return Idb::instance().Exec(query, sql, values);
}

int ProvincialReportStore::open(const QString &sql, const Bindings &values)
{
    return Idb::instance().Open(query, sql, values);
}

int ProvincialReportStore::readOperator(int pid, bool &found, bool &licensed, QString &school)
{
    // Outputs are reset first, so a failed or empty read leaves found and licensed false and
    // school empty.
    found = licensed = false;
    school.clear();
    if (open(QStringLiteral("select is_licensed,school from tr_person where pid=:pid"),
             {{":pid", pid}})
        != 0)
        return -1;
    found = !query.isEmpty();
    if (found) {
        query.first();
        // Any non-zero is_licensed counts as licensed.
        licensed = query.field(0).asInteger() != 0;
        school = query.field(1).asString();
    }
    query.close();
    return 0;
}

int ProvincialReportStore::patientCardNo(const QString &members, QString &cardNo)
{
    // An unknown member leaves cardNo empty and still returns 0; only a failed statement gives -1.
    cardNo.clear();
    if (open(QStringLiteral("select cardno from tr_member where members=:members"),
             {{":members", stores::boundText(members)}})
        != 0)
        return -1;
    if (!query.isEmpty()) {
        query.first();
        cardNo = query.field(0).asString();
    }
    query.close();
    return 0;
}

int ProvincialReportStore::openCodes(const QString &kind)
{
    return open(QStringLiteral("select dmsb,dmmc from yb_dmzd_new where dmlb=:kind order by dmsb"),
                {{":kind", stores::boundText(kind)}});
}

QString ProvincialReportStore::listSql(ReportList list, bool doctor)
{
    // Adds the doctor condition only when asked; openList binds :doctor in exactly that case.
    const auto filter = [doctor](const QString &column) {
        return doctor ? QStringLiteral(" and %1=:doctor").arg(column) : QString();
    };
    switch (list) {
    case ReportList::RecordPages: {
        // The front page's upload day as yyyyMMdd text (style 112 on SQL Server, %Y%m%d
        // otherwise); a visit without a log row gets null through the left join.
        const QString uploaded = sqlServer() ? QStringLiteral("scrq=convert(char(8),b.scrq,112)")
                                             : QStringLiteral("date_format(b.scrq,'%Y%m%d') scrq");
        // b.lx=0 in the join keeps only the front page entries (UploadLogKind::FrontPage), so
        // vital signs entries of the same visit are not joined.
        return QStringLiteral("select a.*,%1 from %2 a left join out_scrz b on b.jiuzhenid=a.%3 "
                              "and b.lx=0 where a.%4 between :from and :to")
                   .arg(uploaded, id("电子病历"), id("就诊流水号"), id("入院时间"))
               + filter(QStringLiteral("a.") + id("医师服务编码"));
    }
    case ReportList::Examinations:
        return QStringLiteral("select * from %1 where jsrq2 between :from and :to")
                   .arg(id("检查单"))
               + filter(id("医师服务编码"));
    case ReportList::Laboratory:
        return QStringLiteral("select * from %1 where jsrq2 between :from and :to")
                   .arg(id("检验单主单"))
               + filter(id("医师服务编码"));
    }
    // Reached only for a value outside the three lists.
    return QString();
}

int ProvincialReportStore::openList(ReportList list, const QDate &from, const QDate &to,
                                    const QString *doctor)
{
    // The record page list left joins out_scrz, so the table is created before the select; the
    // other lists do not use it.
    if (list == ReportList::RecordPages && ensureUploadLog() != 0)
        return -1;
    // The bounds are text compared against the views' times, running from the first day's 00:00:00
    // to the last day's 23:59:59.997.
    Bindings values = {{":from", dayStart(from)}, {":to", dayEnd(to)}};
    if (doctor)
        values.append({QStringLiteral(":doctor"), stores::boundText(*doctor)});
    return open(listSql(list, doctor != nullptr), values);
}

QString ProvincialReportStore::uploadLogDdl()
{
    // On SQL Server, sysobjects is asked whether a user table (xtype 'U') of that name exists; the
    // other form uses create table if not exists. Either way, a repeated call creates nothing.
    return sqlServer()
               ? QStringLiteral("if not exists(select * from sysobjects where name='out_scrz' "
                                "and xtype='U') create table out_scrz([jiuzhenid] [varchar](20),"
                                "[bah][varchar](20),[scrq] [datetime],[lx] int)")
               : QStringLiteral("create table if not exists out_scrz(jiuzhenid varchar(20),"
                                "bah varchar(20),scrq datetime,lx int)");
}

int ProvincialReportStore::ensureUploadLog()
{
    return exec(uploadLogDdl(), {});
}

int ProvincialReportStore::hasUploadLog(const QString &visit, UploadLogKind kind, bool &logged)
{
    logged = false;
    // The kind is bound as its enum number, 0 or 1, which is what the lx column holds.
    if (open(QStringLiteral("select jiuzhenid from out_scrz where jiuzhenid=:visit and lx=:kind"),
             {{":visit", stores::boundText(visit)}, {":kind", int(kind)}})
        != 0)
        return -1;
    logged = !query.isEmpty();
    query.close();
    return 0;
}

int ProvincialReportStore::addUploadLog(const QString &visit, const QString &recordNo,
                                        UploadLogKind kind)
{
    // The time is the database's, inlined through now(); bah keeps the record number given.
    return exec(QStringLiteral("insert into out_scrz(jiuzhenid,bah,scrq,lx) "
                               "values(:visit,:bah,%1,:kind)")
                    .arg(now()),
                {{":visit", stores::boundText(visit)},
                 {":bah", stores::boundText(recordNo)},
                 {":kind", int(kind)}});
}

int ProvincialReportStore::openFrontPage(const QString &visit)
{
    return open(
        QStringLiteral("select * from %1 where %2=:visit").arg(id("电子病历"), id("就诊流水号")),
        {{":visit", stores::boundText(visit)}});
}

int ProvincialReportStore::openVitalSigns(const QString &visit)
{
    return open(QStringLiteral("select * from %1 where %2=:visit")
                    .arg(id("生命体征信息"), id("就诊流水号")),
                {{":visit", stores::boundText(visit)}});
}

int ProvincialReportStore::openExamination(const QString &visit, const QString &number)
{
    return open(QStringLiteral("select * from %1 where %2=:visit and %3=:number")
                    .arg(id("检查单"), id("就诊流水号"), id("检查单号")),
                reportKey(visit, number));
}

int ProvincialReportStore::openLaboratory(const QString &visit, const QString &number)
{
    return open(QStringLiteral("select * from %1 where %2=:visit and %3=:number")
                    .arg(id("检验单主单"), id("就诊流水号"), id("检查单号")),
                reportKey(visit, number));
}

int ProvincialReportStore::openLaboratoryLines(const QString &visit, const QString &number)
{
    return open(QStringLiteral("select * from %1 where %2=:visit and %3=:number")
                    .arg(id("检验单明细"), id("就诊流水号"), id("检查单号")),
                reportKey(visit, number));
}

int ProvincialReportStore::openLaboratoryLinesOfDays(const QDate &from, const QDate &to)
{
    return open(
        QStringLiteral("select * from %1 where jsrq2 between :from and :to").arg(id("检验单明细")),
        {{":from", dayStart(from)}, {":to", dayEnd(to)}});
}

int ProvincialReportStore::markExaminationSent(const QString &visit, const QString &number)
{
    return stores::execByKey(query,
                             QStringLiteral("update out_jcbgd set scflag=1 where jiuzhenid=:visit "
                                            "and mxxh=:number"),
                             reportKey(visit, number));
}

int ProvincialReportStore::markLaboratorySent(const QList<ReportKey> &reports)
{
    // Reports are flagged one by one; the first failure returns -1, and the reports before it stay
    // flagged.
    for (const ReportKey &r : reports)
        if (stores::execByKey(query,
                              QStringLiteral("update out_jybgd set scflag1=1 where "
                                             "jiuzhenid=:visit and mxxh=:number"),
                              reportKey(r.visit, r.number))
            != 0)
            return -1;
    return 0;
}

int ProvincialReportStore::markLaboratoryLineSent(const ReportKey &line)
{
    // The report names the lines; the line number, blank on lines proposed from the
    // catalogue, narrows them to one.
    return stores::execByKey(
        query,
        QStringLiteral("update out_jymx set scflag=1 where jiuzhenid=:visit "
                       "and mxxh=:number and jylsh=:line"),
        {.identifying = reportKey(line.visit, line.number),
         .further = {{QStringLiteral(":line"), stores::boundText(line.line)}}});
}

int ProvincialReportStore::markLaboratoryLinesSent(const QList<ReportKey> &lines)
{
    // Each distinct report of the batch, in first-seen order, kept for the scflag2 pass.
    QList<ReportKey> reports;
    QSet<QString> seen;
    for (const ReportKey &line : lines) {
        if (markLaboratoryLineSent(line) != 0)
            return -1;
        // The NUL between visit and number keeps apart pairs that would otherwise join to the same
        // text, e.g. visit "12" with number "3" and visit "1" with number "23".
        if (!seen.contains(line.visit + QChar(0) + line.number)) {
            seen.insert(line.visit + QChar(0) + line.number);
            reports << line;
        }
    }
    // Runs after every line is flagged, so each report's check already sees this batch's lines at
    // 1. A report with any line whose scflag is null or not 1 keeps scflag2 unset.
    for (const ReportKey &r : reports) {
        // :visit2 and :number2 repeat the key under new names, so each placeholder appears only
        // once in the statement.
        if (stores::execByKey(query,
                              QStringLiteral("update out_jybgd set scflag2=1 where "
                                             "jiuzhenid=:visit and mxxh=:number and not "
                                             "exists(select 1 from out_jymx where "
                                             "jiuzhenid=:visit2 and mxxh=:number2 "
                                             "and coalesce(scflag,0)<>1)"),
                              reportKey(r.visit, r.number),
                              {{":visit2", stores::boundText(r.visit)},
                               {":number2", stores::boundText(r.number)}})
            != 0)
            return -1;
    }
    return 0;
}

int ProvincialReportStore::openLaboratoryDialogLines(const QString &visit, const QString &number)
{
    const Bindings key = reportKey(visit, number);
    // The saved lines, each with the reference range and unit of its code from the dmlb '0130'
    // dictionary rows; a line whose code has no dictionary row gets nulls in those columns.
    if (open(QStringLiteral("select a.jiuzhenid,a.mxxh,a.jylsh,a.jybm,a.jymc,a.jyjg,a.ycts,"
                            "b.cksx,b.ckxx,b.memo dw,a.scflag from out_jymx a left join "
                            "yb_dmzd_new b on b.dmsb=a.jybm and b.dmlb='0130' "
                            "where a.jiuzhenid=:visit and a.mxxh=:number order by a.jylsh"),
             key)
        != 0)
        return -1;
    // When saved lines exist, the query stays open on them and no proposal is built.
    if (!query.isEmpty())
        return 0;
    const QString length = sqlServer() ? QStringLiteral("len") : QStringLiteral("length");
    // Proposes every dictionary code longer than two characters whose first two characters equal
    // the jgm_zhong of an item prescribed on this report; e.g. an item with jgm_zhong "03"
    // proposes codes "0301" and "0302". In the proposal, line number and result are blank, ycts is
    // '1' and scflag is 0.
    return open(QStringLiteral("select c.jiuzhenid,c.mxxh,'' jylsh,a.dmsb jybm,a.dmmc jymc,"
                               "'' jyjg,'1' ycts,a.cksx,a.ckxx,a.memo dw,0 scflag "
                               "from yb_dmzd_new a inner join tr_matecode_ext b "
                               "on b.jgm_zhong=left(a.dmsb,2) inner join out_recipedetail c "
                               "on c.yaopinid=b.gid where a.dmlb='0130' and %1(a.dmsb)>2 "
                               "and c.jiuzhenid=:visit and c.mxxh=:number order by a.dmsb")
                    .arg(length),
                key);
}

int ProvincialReportStore::saveLaboratoryReportDate(const QString &visit, const QString &number,
                                                    const QDateTime &reported)
{
    const Bindings key = reportKey(visit, number);
    if (open(QStringLiteral("select scflag1 from out_jybgd where jiuzhenid=:visit "
                            "and mxxh=:number"),
             key)
        != 0)
        return -1;
    // A scflag1 of 1 marks the report as sent; null or any other value counts as not sent.
    const bool exists = !query.isEmpty();
    bool sent = false;
    if (exists) {
        query.first();
        sent = query.field(0).asInteger() == 1;
    }
    query.close();
    // The date is bound as "yyyy-MM-dd HH:mm:ss" text for both the insert and the update.
    const Bindings moment{
        {QStringLiteral(":reported"), reported.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
    // With no report row yet, the dialog's date creates one holding only the key and bgrq.
    if (!exists)
        return exec(QStringLiteral("insert into out_jybgd(jiuzhenid,mxxh,bgrq) "
                                   "values(:visit,:number,:reported)"),
                    key + moment);
    if (sent)
        return 0; // a report already sent keeps its date
    return stores::execByKey(query,
                             QStringLiteral("update out_jybgd set bgrq=:reported where "
                                            "jiuzhenid=:visit and mxxh=:number"),
                             key, moment);
}

} // namespace htsys::db
