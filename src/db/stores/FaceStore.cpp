/*
 * Records sign-ins and sign-outs at the face device in yb_face, and asks proc_yb_face for a staff
 * running number or for a check before sign-out. Static builders write each statement for the
 * database kind: the day, serverNow's text and the null test go into the SQL text, while person
 * values stay bound. The instance methods take the current dialect, run the statement on the
 * shared query through Idb and read the result. signOut only finds a row that signIn wrote with zt
 * 1 on the same rq, for the same unit and with faceseq2 still empty, so each sign-in can be signed
 * out once.
 */
#include "stores/FaceStore.h"

#include "DbSession.h"
#include "Dialogs.h"
#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

using stores::boundText;

namespace {

// Reads a literal as UTF-8 so the non-ASCII column aliases and messages keep their characters.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Today as the rows keep it, by database kind.
QString today(Dialect dialect)
{
    // SQL Server style 112 and the default form both give the day as yyyymmdd with no separators,
    // while SQLite gives yyyy-mm-dd. signIn and signOut both use this function, so the rq they
    // write and the rq they compare come from the same form for a given database kind.
    switch (dialect) {
    case Dialect::SqlServer:
        return s("convert(varchar(8),getdate(),112)");
    case Dialect::Sqlite:
        return s("strftime('%Y-%m-%d','now','localtime')");
    default:
        return s("date_format(now(),'%Y%m%d')");
    }
}

// Shows the text in an error box and returns -1, so callers can return the call's result directly.
int notWritten(const QString &text)
{
    ShowApiMessageBox(text, s("错误"), MB_ICONERROR);
    return -1;
}

} // namespace

QString FaceStore::procedureCall(Dialect dialect, const QString &arguments)
{
    // SQL Server runs the procedure with execute and bare arguments; the others use call with
    // parentheses. For example, the arguments ":uid,'',0" give "call proc_yb_face(:uid,'',0)".
    return dialect == Dialect::SqlServer ? s("execute proc_yb_face ") + arguments
                                         : s("call proc_yb_face(") + arguments + s(")");
}

QString FaceStore::signInStatement(Dialect dialect)
{
    // %1 and %2 take SQL text, not bound values. The identity is bound under two names because it
    // fills both userno and sfzh. zt starts at 1, which is the open state that signOut looks for.
    return s("insert into yb_face(rq,typeid,userno,sfzh,qdsj,hospid,faceseq,qdd,zt,uid)"
             " values(%1,:kind,:identity,:identity2,%2,:hospid,:faceseq,:qdd,1,:uid)")
        .arg(today(dialect), serverNow(dialect));
}

QString FaceStore::signOutStatement(Dialect dialect)
{
    // A null faceseq2 is read as empty, so the where clause matches only rows that have not been
    // signed out; a second sign-out of the same row then changes nothing.
    const QString empty
        = dialect == Dialect::SqlServer ? s("isnull(faceseq2,'')") : s("ifnull(faceseq2,'')");
    return s("update yb_face set qtsj=%1,zt=2,faceseq2=:faceseq where userno=:identity"
             " and typeid=:kind and rq=%2 and zt=1 and uid=:uid and %3=''")
        .arg(serverNow(dialect), today(dialect), empty);
}

int FaceStore::staffNumber(int unitId, int &number)
{
    // number is zeroed first, so an empty result leaves 0 while the call still returns 0. The
    // procedure gets an empty identity and check 0.
    number = 0;
    const QString sql = procedureCall(currentDialect(), s(":uid,'',0"));
    if (Idb::instance().Open(query, sql, {{s(":uid"), unitId}}) != 0)
        return -1;
    if (!query.isEmpty()) {
        query.first();
        number = query.field(s("id")).value().toInt();
    }
    query.close();
    return 0;
}

int FaceStore::checkBeforeSignOut(int unitId, const QString &identity, int check, int &status,
                                  QString &text)
{
    status = 0;
    text.clear();
    const QString sql = procedureCall(currentDialect(), s(":uid,:identity,:check"));
    if (Idb::instance().Open(
            query, sql,
            {{s(":uid"), unitId}, {s(":identity"), boundText(identity)}, {s(":check"), check}})
        != 0)
        return -1;
    // Status and text are read only when a row with at least three columns comes back; otherwise
    // they stay 0 and empty. The two texts are joined with nothing between them.
    if (!query.isEmpty() && query.fieldCount() >= 3) {
        query.first();
        status = query.value(0).toInt();
        text = query.value(1).toString() + query.value(2).toString();
    }
    query.close();
    return 0;
}

int FaceStore::signIn(int kind, const QString &identity, const QString &hospitalId,
                      const QString &faceSeq, int number, int unitId)
{
    const QString sql = signInStatement(currentDialect());
    if (Idb::instance().Exec(query, sql,
                             {{s(":kind"), kind},
                              {s(":identity"), boundText(identity)},
                              {s(":identity2"), boundText(identity)},
                              {s(":hospid"), boundText(hospitalId)},
                              {s(":faceseq"), boundText(faceSeq)},
                              {s(":qdd"), number},
                              {s(":uid"), unitId}})
        != 0)
        return -1;
    // Exactly one written row counts as success; any other count is reported in a message and
    // gives -1.
    if (query.rowsAffected() != 1)
        return notWritten(s("签到记录未能保存（身份证号：%1）").arg(identity));
    return 0;
}

int FaceStore::signOut(int kind, const QString &identity, const QString &faceSeq, int unitId)
{
    const QString sql = signOutStatement(currentDialect());
    // The identity is passed as the key binding and the rest as values; rowsAffected is then read
    // from the same query.
    if (stores::execByKey(
            query, sql, {{s(":identity"), boundText(identity)}},
            {{s(":faceseq"), boundText(faceSeq)}, {s(":kind"), kind}, {s(":uid"), unitId}})
        != 0)
        return -1;
    if (query.rowsAffected() < 1)
        return notWritten(
            s("没有找到今天未签退的签到记录，签退未记录（身份证号：%1）").arg(identity));
    return 0;
}

QString FaceStore::listStatement(Dialect dialect, int kind, int count)
{
    // Kinds 0 and 1 are treated as staff and get no visit columns and no settlement join. Other
    // kinds add diagnosis, amount and doctor from yb_mzjs_new, matched on the sign-out sequence
    // faceseq2, and only for settlements with an amount above zero and a non-empty zxlsh.
    const bool staff = kind == 0 || kind == 1;
    const QString columns = s(
        "a.rq 日期,a.sfzh 身份证号,a.qdsj 签到时间,a.qtsj 签退时间,a.zt 签到状态,"
        "a.faceseq 签到搜索号,a.faceseq2 签退搜索号,b.psn_no 个人编码,a.gx 关系,a.dpyy 代配原因");
    const QString visit = staff ? QString() : s(",c.zzdbm1 主诊断,c.ylfze 结算金额,c.ysxm 医生");
    const QString joins
        = s(" from yb_face a left join yb_prn_baseinfo b on b.certno=a.sfzh")
          + (staff ? QString()
                   : s(" left join yb_mzjs_new c on c.jzlsh=a.faceseq2 and c.ylfze>0 and %1>0")
                         .arg(dialect == Dialect::SqlServer ? s("len(c.zxlsh)")
                                                            : s("length(c.zxlsh)")));
    const QString where
        = s(" where a.typeid=:kind and a.qdsj between :from and :to order by a.qdsj desc");
    // count is written into the text rather than bound: SQL Server puts it after top, the others
    // put it in a trailing limit. For example, count 50 gives "select top 50 ..." or "... limit
    // 50".
    return dialect == Dialect::SqlServer
               ? s("select top %1 b.psn_name 姓名,").arg(count) + columns + visit + joins + where
               : s("select b.psn_name 姓名,") + columns + visit + joins + where
                     + s(" limit %1").arg(count);
}

int FaceStore::openList(int kind, int count, const QDate &from, const QDate &to)
{
    const QString sql = listStatement(currentDialect(), kind, count);
    // The two days are widened to whole days: from starts at midnight and to ends at .997 of its
    // last second.
    return Idb::instance().Open(query, sql,
                                {{s(":kind"), kind},
                                 {s(":from"), from.toString(s("yyyy-MM-dd")) + s(" 00:00:00")},
                                 {s(":to"), to.toString(s("yyyy-MM-dd")) + s(" 23:59:59.997")}});
}

} // namespace htsys::db
