/*
 * Lists settled prescription lines whose medical code appears in YB_KA03_TMP, and keeps a daily
 * attendance register in yb_ka03_qd with sign-in and sign-out times. Days and times in the
 * register come from the database clock through today() and now(), which choose SQL Server or
 * MySQL syntax on each call. Rows are written and later found by the same day text.
 */
#include "stores/PhysiotherapyStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::stores {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

bool sqlServer()
{
    return currentDialect() == db::Dialect::SqlServer;
}

// Today's day as the register writes it ("yyyy-mm-dd"), by the database's clock.
QString today()
{
    return sqlServer() ? s("convert(char(10),getdate(),120)") : s("date_format(now(),'%Y-%m-%d')");
}

QString now()
{
    return sqlServer() ? s("getdate()") : s("now()");
}

} // namespace

// The name is matched anywhere through containsPattern and LikeEscape; the to day is included up
// to 23:59:59, and only prescriptions with jiesuanbz 1 count.
int openPhysiotherapyLines(db::Query &query, const QDate &from, const QDate &to,
                           const QString &nameContains)
{
    return Idb::instance().Open(
        query,
        s("select b.binglihao,b.chufangrq,d.uname,d.sr,d.sex,d.mobile,a.yaopinid,a.yaoming,"
          "a.ybcode,a.danjia,a.shuliang,c.aae013,b.note,c.aka091,d.certif_no,a.yongliang mcyl "
          "from out_recipedetail a left join out_recipe b on b.jiuzhenid=a.jiuzhenid "
          "inner join YB_KA03_TMP c on c.aka090=a.ybcode "
          "left join tr_member d on d.cardno=b.binglihao "
          "where b.jiesuanbz=1 and b.chufangrq between :from and :to and d.uname like :name")
            + LikeEscape + s(" order by b.chufangrq,b.binglihao"),
        {{s(":from"), from.toString(s("yyyy-MM-dd 00:00:00"))},
         {s(":to"), to.toString(s("yyyy-MM-dd 23:59:59"))},
         {s(":name"), boundText(containsPattern(nameContains))}});
}

// Exact binds the case number as given; otherwise prefixPattern makes a like on its beginning. The
// period always runs from the given day to today.
int openRegister(db::Query &query, const QString &caseNo, CaseMatch match, const QDate &from)
{
    const QString byCase
        = match == CaseMatch::Exact ? s("binglihao=:case") : s("binglihao like :case") + LikeEscape;
    return Idb::instance().Open(
        query,
        s("select * from yb_ka03_qd where rq between :day and ") + today() + s(" and ") + byCase
            + s(" order by rq,binglihao"),
        {{s(":day"), from.toString(s("yyyy-MM-dd"))},
         {s(":case"), boundText(match == CaseMatch::Exact ? caseNo : prefixPattern(caseNo))}});
}

int openTodaysAttendance(db::Query &query, const QString &caseNo)
{
    // ds is the number of minutes since sign-in by the database clock.
    const QString minutes
        = sqlServer() ? s("datediff(mi,qdsj,getdate())") : s("timestampdiff(minute,qdsj,now())");
    return Idb::instance().Open(query,
                                s("select *,") + minutes + s(" ds from yb_ka03_qd where rq=")
                                    + today() + s(" and binglihao=:case"),
                                {{s(":case"), boundText(caseNo)}});
}

// MySQL needs "from dual" for a select with a where but no table; SQL Server takes it without. A
// second sign-in on the same day inserts nothing.
int signIn(db::Query &query, const QString &caseNo, const QString &idNumber, const QString &name)
{
    // One row per patient and day, whoever signs the patient in at the same moment.
    return Idb::instance().Exec(
        query,
        s("insert into yb_ka03_qd(binglihao,sfzh,uname,rq,qdsj) select :case,:idno,:name,")
            + today() + QLatin1Char(',') + now() + (sqlServer() ? QString() : s(" from dual"))
            + s(" where not exists(select 1 from yb_ka03_qd where binglihao=:case and rq=")
            + today() + QLatin1Char(')'),
        {{s(":case"), boundText(caseNo)},
         {s(":idno"), boundText(idNumber)},
         {s(":name"), boundText(name)}});
}

// Only a row still without qtsj is stamped, so the first sign-out time stays; with no sign-in
// today nothing changes.
int signOut(db::Query &query, const QString &caseNo)
{
    return execByKey(query,
                     s("update yb_ka03_qd set qtsj=") + now() + s(" where rq=") + today()
                         + s(" and binglihao=:case and qtsj is null"),
                     {{s(":case"), boundText(caseNo)}});
}

} // namespace htsys::stores
