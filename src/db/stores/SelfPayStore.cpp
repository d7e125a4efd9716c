/*
 * Reads and writes the self-pay visits in YB_ZFXZ and the per-kind download day in YB_xzrq, and
 * opens the host rows that the upload of one visit reads. Each method runs one or a few statements
 * through the Idb singleton on the caller's Query, so the query holds the last result set for the
 * caller to read. Operator texts are bound through boundText rather than spliced into the
 * statement. importVisits merges the downloaded lines through a session-local staging table inside
 * one transaction, dropping that table before and after the merge. Temporary-table syntax and
 * procedure calls differ between SQL Server and the other dialect, chosen by sqlServer() at each
 * call.
 */
#include "stores/SelfPayStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"
#include "stores/MarkedRows.h"

#include <QDateTime>

namespace htsys::db {

using stores::boundText;

namespace {

// Statements and column names include Chinese text such as 经办时间, so literals are read as UTF-8.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Checked on every call rather than once, so each statement follows the dialect current at that
// moment.
bool sqlServer()
{
    return currentDialect() == Dialect::SqlServer;
}

// The staging table lives in the session only, so that workstations never share it.
QString stagingTable()
{
    // The name must match the one spelled out in importVisits' drop and create statements.
    return sqlServer() ? s("#tmp_zfxz") : s("tmp_zfxz");
}

} // namespace

// The day is bound as "yyyy-MM-dd" text, so every visit from the start of that day onward is
// taken.
int SelfPayStore::openList(const QDate &since)
{
    return Idb::instance().Open(query, s("select * from YB_ZFXZ where 经办时间>=:day"),
                                {{s(":day"), since.toString(s("yyyy-MM-dd"))}});
}

// found is cleared before the query, so it stays false on an error. day is left untouched when
// there is no row. Only the first row is read.
int SelfPayStore::lastDownloadDay(const QString &kind, QDate &day, bool &found)
{
    found = false;
    if (Idb::instance().Open(query, s("select xzrq from YB_xzrq where xm=:xm"),
                             {{s(":xm"), boundText(kind)}})
        != 0)
        return -1;
    if (query.isEmpty())
        return 0;
    query.first();
    const QVariant value = query.field(s("xzrq")).value();
    // The driver may return the column as text or as a date. With text, the first ten characters
    // are parsed as "yyyy-MM-dd", so a stored time part is dropped. Text that does not parse gives
    // an invalid date, and found stays false.
    day = value.typeId() == QMetaType::QString
              ? QDate::fromString(value.toString().left(10), s("yyyy-MM-dd"))
              : value.toDate();
    found = day.isValid();
    return 0;
}

int SelfPayStore::importVisits(const QVector<QStringList> &lines, const QString &kind,
                               SelfPayImport &result)
{
    // Reset first, so the counts describe this call only, even when it fails early.
    result = SelfPayImport();
    Idb &idb = Idb::instance();
    const QString staging = stagingTable();
    const QString drop
        = sqlServer() ? s("if object_id('tempdb..#tmp_zfxz') is not null drop table #tmp_zfxz")
                      : s("drop temporary table if exists tmp_zfxz");
    // Dropping first removes a staging table left in the session by an earlier run that failed
    // before its own drop.
    if (idb.Exec(query, drop) != 0)
        return -1;
    // Both forms copy the columns of YB_ZFXZ but none of its rows ("where 1=2" selects nothing).
    const QString create = sqlServer() ? s("select * into #tmp_zfxz from YB_ZFXZ where 1=2")
                                       : s("create temporary table tmp_zfxz like YB_ZFXZ");
    if (idb.Exec(query, create) != 0)
        return -1;
    const int rc = idb.InTransaction(query, [&] {
        // Each line is inserted as "select :v0,:v1,...", so its values fill the staging columns by
        // position in the table's order.
        for (const QStringList &line : lines) {
            // The invoice number names the visit: a line without one is left out.
            if (line.value(0).trimmed().isEmpty()) {
                ++result.withoutInvoice;
                continue;
            }
            QStringList names;
            Bindings values;
            for (int i = 0; i < line.size(); ++i) {
                const QString name = s(":v%1").arg(i);
                names << name;
                const QString value = line.at(i).trimmed();
                // Only the emptiness test trims. A non-blank value is stored exactly as
                // downloaded, surrounding spaces included, while a blank one becomes NULL.
                values.append({name, value.isEmpty() ? QVariant() : QVariant(line.at(i))});
            }
            // Returning false ends the loop and the lambda with failure, so InTransaction reports
            // the error.
            if (idb.Exec(query,
                         s("insert into %1 select %2").arg(staging, names.join(QLatin1Char(','))),
                         values)
                != 0)
                return false;
        }
        // Visits already present keep their row and their upload mark. "not exists" rather
        // than "not in": a NULL invoice number in the table would make "not in" take nothing.
        if (idb.Exec(query, s("insert into YB_ZFXZ select * from %1 s where not exists(select 1 "
                              "from YB_ZFXZ z where z.发票号=s.发票号)")
                                .arg(staging))
            != 0)
            return false;
        // The merge's affected rows, i.e. the visits that were new.
        result.added = query.rowsAffected();
        // The day covers what was merged: with a line left out, the next download starts
        // from the same day again.
        if (result.withoutInvoice > 0)
            return true;
        if (idb.Open(query, s("select xm from YB_xzrq where xm=:xm"), {{s(":xm"), boundText(kind)}})
            != 0)
            return false;
        const bool present = !query.isEmpty();
        // Closed before the next statement reuses the same query.
        query.close();
        const Bindings xm = {{s(":xm"), boundText(kind)}};
        const Bindings day = {{s(":day"), QDate::currentDate().toString(s("yyyy-MM-dd"))}};
        // An existing row of the kind is updated through execByKey, and a missing one is inserted
        // with both bindings concatenated. Returning dayRecorded means that failing to store the
        // day fails the whole transaction.
        result.dayRecorded
            = (present
                   ? stores::execByKey(query, s("update YB_xzrq set xzrq=:day where xm=:xm"), xm,
                                       day)
                   : idb.Exec(query, s("insert into YB_xzrq(xm,xzrq) values(:xm,:day)"), xm + day))
              == 0;
        return result.dayRecorded;
    });
    // Runs whatever the transaction returned, and its own result is ignored, so rc still reports
    // the merge.
    idb.Exec(query, drop);
    return rc;
}

// The update's result goes to markedOrHeld with the same mark and key. That call tells a row that
// already held the mark apart from a row that is missing. The first case is reported as 0 here.
int SelfPayStore::markUploaded(const QString &invoice)
{
    const Bindings key{{s(":invoice"), boundText(invoice)}};
    const stores::Mark mark{s("YB_ZFXZ"), s("上传标志='1'"), s("发票号=:invoice")};
    const int result
        = stores::markedOrHeld(query, stores::execByKey(query, mark.statement(), key), mark, key);
    // A visit sent again by design holds the mark already.
    return result == stores::AlreadyMarked ? 0 : result;
}

// Only sales with a positive TOTAL_SALE count. With several, the first row's visit is taken. visit
// stays empty on an error or when there is no row.
int SelfPayStore::findSaleVisit(const QString &invoice, QString &visit, bool &found)
{
    found = false;
    visit.clear();
    if (Idb::instance().Open(query,
                             s("select jiuzhenid from td_sale_head where FPHM=:invoice"
                               " and TOTAL_SALE>0"),
                             {{s(":invoice"), boundText(invoice)}})
        != 0)
        return -1;
    if (query.isEmpty())
        return 0;
    query.first();
    found = true;
    visit = query.field(s("jiuzhenid")).asString();
    return 0;
}

int SelfPayStore::visitTime(const QString &visit, QDateTime &time)
{
    // Reset first, so an error or a missing row both leave an invalid time.
    time = QDateTime();
    if (Idb::instance().Open(query,
                             s("select JiuZhenRQ from OUT_ClinicInfo where JiuZhenID=:visit"),
                             {{s(":visit"), boundText(visit)}})
        != 0)
        return -1;
    if (!query.isEmpty()) {
        query.first();
        time = query.field(s("JiuZhenRQ")).value().toDateTime();
    }
    return 0;
}

int SelfPayStore::openRecipes(const QString &visit)
{
    // Ordered by ChuFangLH, so the first row is the lowest prescription number.
    return Idb::instance().Open(
        query, s("select * from OUT_Recipe where JiuZhenID=:visit order by ChuFangLH"),
        {{s(":visit"), boundText(visit)}});
}

int SelfPayStore::openDepartment(int uid)
{
    return Idb::instance().Open(
        query, s("select postcode,uname,unit_no from tr_unit where uid=:uid"), {{s(":uid"), uid}});
}

int SelfPayStore::openDoctor(int pid)
{
    return Idb::instance().Open(query, s("select school,pname,zc from tr_person where pid=:pid"),
                                {{s(":pid"), pid}});
}

int SelfPayStore::openRecipeLines(const QString &visit)
{
    // Detail lines are joined to their prescription head on both visit and prescription number, so
    // each line carries the head's YiShengBM. The aliases (gid, comname, spec, price, amount, yb,
    // qzzf and others) rename the host columns to the names the charge items read; PiHao appears
    // as SPLB.
    return Idb::instance().Open(
        query,
        s("select a.SerialNo, a.JiuZhenID, a.ChuFangLH, a.DanJuID, a.YaoPinID gid, a.HeSuanBM,"
          " a.ZhiXingBM, a.YaoMing comname, a.GuiGe spec, a.DanWei unit, a.JinJia, a.PiJia,"
          " a.DanJia price, a.Shuliang amount, a.TieShu, a.TianShu, a.JinE total, PiHao SPLB,"
          " a.ZiLiBL, a.ZiLiJE, a.LingYaoKSBM, a.TaoCanBM, a.YiBaoBZ yb, a.YongLiang mcyl,"
          " a.PinCi sypc, a.YongFa syff, a.DFFBZ, a.QEZFBZ qzzf, a.MXXH, a.YBXL, a.SPDH,"
          " a.GroupID, a.unit_mult, a.ZHB, b.YiShengBM from Out_RecipeDetail a, out_Recipe b"
          " where a.JiuZhenid=b.JiuZhenId and a.ChuFangLH=b.ChuFangLH and a.JiuZhenID=:visit"
          " order by a.ChuFangLH, a.SerialNo"),
        {{s(":visit"), boundText(visit)}});
}

// The lists are bound as :l0 to :lN-1, and the four extras continue from names.size(). With
// sixteen lists that gives :l0 to :l15 plus :l16 to :l19, twenty arguments in all.
int SelfPayStore::openChargeItems(const QStringList &lists)
{
    QStringList names;
    Bindings values;
    for (int i = 0; i < lists.size(); ++i) {
        names << s(":l%1").arg(i);
        values.append({names.last(), boundText(lists.at(i))});
    }
    // The procedure's further arguments: three empty texts and a single apostrophe.
    for (const QString &extra : {QString(""), QString(""), QString(""), s("'")}) {
        names << s(":l%1").arg(names.size());
        values.append({names.last(), boundText(extra)});
    }
    // SQL Server executes the procedure with a bare argument list. The other dialect wraps the
    // same list in call(...).
    const QString sql = sqlServer()
                            ? s("execute get_medic_infor_hz ") + names.join(QLatin1Char(','))
                            : s("call get_medic_infor_hz(") + names.join(QLatin1Char(',')) + s(")");
    return Idb::instance().Open(query, sql, values);
}

} // namespace htsys::db
