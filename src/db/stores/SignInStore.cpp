/*
 * Reads and writes operators' sign-in rows in yb_qdjl_new through Idb, on the query the store was
 * built with. findOpen reads the latest open row of this module. add inserts a row or updates it
 * through the table's key. close, forceClose and reopen change zzbz on the one row picked by
 * operator and sign number. closeAllOpen collects the sign numbers and then closes those rows in
 * one transaction.
 */
#include "stores/SignInStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

using stores::boundText;
using stores::execByKey;

namespace {

// A sign-in: its operator and its number.
Bindings signInKey(const QString &operatorNo, const QString &signNo)
{
    // The pair :czgh and :ywzq picks the one row that close, forceClose and reopen change.
    return {{QStringLiteral(":czgh"), boundText(operatorNo)},
            {QStringLiteral(":ywzq"), boundText(signNo)}};
}

} // namespace

int SignInStore::findOpen(const QString &operatorNo, OpenSignIn &found)
{
    // Reset before any read, so that after an error or with no row found.exists() is false.
    found = OpenSignIn{};
    if (Idb::instance().Open(query,
                             QStringLiteral("select * from yb_qdjl_new where xtsb=1 and zzbz=0"
                                            " and czgh=:czgh and ywzq<>'' order by qdrq desc"),
                             {{QStringLiteral(":czgh"), boundText(operatorNo)}})
        != 0)
        return -1;
    if (query.isEmpty())
        return 0;
    // Because of order by qdrq desc, the first row is the latest sign-in when several are open.
    query.first();
    const Field time = query.field(QStringLiteral("qdrq"));
    found.signNo = query.field(QStringLiteral("ywzq")).asString();
    found.signInTime = time.asDateTime();
    found.signInTimeText = time.asString();
    return 0;
}

// The fixed values xtsb 1, zzbz 0 and yblb 1 go into the new row. On a duplicate key,
// zzbz=values(zzbz) reopens the row and the time and both message ids are refreshed; orgid and uid
// keep their old values.
int SignInStore::add(const SignInRecord &r)
{
    // MySQL's upsert: the host database of this module is MySQL (DbKind 2).
    return Idb::instance().Exec(
        query,
        QStringLiteral(
            "insert into yb_qdjl_new(orgid,uid,xtsb,czgh,ywzq,zzbz,yylsh,zxlsh,yblb,qdrq)"
            " values(:orgid,:uid,1,:czgh,:ywzq,0,:yylsh,:zxlsh,1,:qdrq)"
            " on duplicate key update zzbz=values(zzbz),qdrq=values(qdrq),"
            "yylsh=values(yylsh),zxlsh=values(zxlsh)"),
        {{QStringLiteral(":orgid"), r.orgid},
         {QStringLiteral(":uid"), r.uid},
         {QStringLiteral(":czgh"), boundText(r.operatorNo)},
         {QStringLiteral(":ywzq"), boundText(r.signNo)},
         {QStringLiteral(":yylsh"), boundText(r.requestMsgId)},
         {QStringLiteral(":zxlsh"), boundText(r.replyMsgId)},
         {QStringLiteral(":qdrq"), boundText(r.signInTime)}});
}

// Unlike forceClose, this also writes the closing time qtrq. Both are limited to this module's
// rows by xtsb=1.
int SignInStore::close(const QString &operatorNo, const QString &signNo, const QString &closedAt)
{
    return execByKey(query,
                     QStringLiteral("update yb_qdjl_new set zzbz=1,qtrq=:qtrq"
                                    " where xtsb=1 and czgh=:czgh and ywzq=:ywzq"),
                     signInKey(operatorNo, signNo),
                     {{QStringLiteral(":qtrq"), boundText(closedAt)}});
}

int SignInStore::forceClose(const QString &operatorNo, const QString &signNo)
{
    return execByKey(query,
                     QStringLiteral("update yb_qdjl_new set zzbz=1"
                                    " where xtsb=1 and czgh=:czgh and ywzq=:ywzq"),
                     signInKey(operatorNo, signNo));
}

int SignInStore::closeAllOpen(const QString &operatorNo, QStringList &closed)
{
    closed.clear();
    QStringList found;
    const Bindings who{{QStringLiteral(":czgh"), boundText(operatorNo)}};
    // Unlike close and forceClose, neither statement filters on xtsb, so rows of other modules are
    // closed too. The select and the update use the same condition on czgh and zzbz=0.
    const int result = Idb::instance().InTransaction(query, [&] {
        if (Idb::instance().Open(
                query, QStringLiteral("select ywzq from yb_qdjl_new where czgh=:czgh and zzbz=0"),
                who)
            != 0)
            return false;
        // The sign numbers are read before the update, because afterwards the rows no longer match
        // zzbz=0.
        for (query.first(); !query.eof(); query.next())
            found << query.field(QStringLiteral("ywzq")).asString();
        return execByKey(
                   query,
                   QStringLiteral("update yb_qdjl_new set zzbz=1 where czgh=:czgh and zzbz=0"), who)
               == 0;
    });
    // closed is filled only when the transaction reports 0, so after a failure the caller gets an
    // empty list.
    if (result == 0)
        closed = found;
    return result;
}

// There is no xtsb filter, matching closeAllOpen, which closes rows of any module.
int SignInStore::reopen(const QString &operatorNo, const QString &signNo)
{
    return execByKey(query,
                     QStringLiteral("update yb_qdjl_new set zzbz=0"
                                    " where czgh=:czgh and ywzq=:ywzq"),
                     signInKey(operatorNo, signNo));
}

} // namespace htsys::db
