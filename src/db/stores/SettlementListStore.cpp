/*
 * Opens the settlement-list views and diagnoses for the screens, and keeps yb_jsqd, the record of
 * which settlement has an accepted list and in what state. Read methods leave their rows on the
 * caller's query. findList, addList and markStateChanged all work on yb_jsqd keyed by setl_id. The
 * print-line statement is built as text for the database kind passed in, not from bindings.
 */
#include "stores/SettlementListStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

using stores::boundText;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// between includes both ends. The texts are compared as given with the column's values.
int SettlementListStore::openPeriod(const QString &from, const QString &to)
{
    return Idb::instance().Open(
        query,
        s("select * from view_jsqd where setl_begn_date between :from and :to"
          " order by setl_begn_date,setl_id"),
        {{s(":from"), boundText(from)}, {s(":to"), boundText(to)}});
}

int SettlementListStore::openSettlement(const QString &setlId)
{
    return Idb::instance().Open(query, s("select * from view_jsqd where setl_id=:setl_id"),
                                {{s(":setl_id"), boundText(setlId)}});
}

int SettlementListStore::openValidDiagnoses(const QString &mdtrtId)
{
    return Idb::instance().Open(
        query, s("select * from yb_diag where vali_flag='1' and mdtrt_id=:mdtrt_id"),
        {{s(":mdtrt_id"), boundText(mdtrtId)}});
}

// found and the id are cleared first, so they stay empty on an error. Only the first row is read.
// The query is closed so the caller's next statement starts clean.
int SettlementListStore::findList(const QString &setlId, bool &found, QString &setlListId)
{
    found = false;
    setlListId.clear();
    if (Idb::instance().Open(query, s("select setl_list_id from yb_jsqd where setl_id=:setl_id"),
                             {{s(":setl_id"), boundText(setlId)}})
        != 0)
        return -1;
    found = !query.isEmpty();
    if (found)
        setlListId = query.field(s("setl_list_id")).asString();
    query.close();
    return 0;
}

int SettlementListStore::addList(const QString &setlListId, const QString &setlId)
{
    // A select of constants from dual guarded by "not exists": when the settlement already has a
    // row, nothing is inserted and Exec still returns 0. The settlement id is bound a second time
    // under :existing for the subquery. now() stamps the upload time.
    return Idb::instance().Exec(
        query,
        s("insert into yb_jsqd(setl_list_id,setl_id,stas_type,scsj,prfs,ntly)"
          " select :setl_list_id,:setl_id,'0',now(),'0','0' from dual"
          " where not exists(select 1 from yb_jsqd where setl_id=:existing)"),
        {{s(":setl_list_id"), boundText(setlListId)},
         {s(":setl_id"), boundText(setlId)},
         {s(":existing"), boundText(setlId)}});
}

int SettlementListStore::markStateChanged(const QString &setlId)
{
    // Writes the number 1 to stas_type, whereas addList writes the text '0'.
    return stores::execByKey(query, s("update yb_jsqd set stas_type=1 where setl_id=:setl_id"),
                             {{s(":setl_id"), boundText(setlId)}});
}

int SettlementListStore::openPrintHead(const QString &setlId)
{
    return Idb::instance().Open(query, s("select * from view_jsqd2 where setl_id=:setl_id"),
                                {{s(":setl_id"), boundText(setlId)}});
}

// Static, so the text can be built and checked without a query.
QString SettlementListStore::printLinesStatement(const QString &mdtrtId, int dbKind)
{
    // A procedure call stays text: its form is the database's own.
    const Dialect dialect = dialectOfKind(dbKind);
    // SQL Server takes a bare argument after execute; every other dialect uses call(...) with
    // parentheses. In both forms the visit id enters the text through quote for that dialect.
    if (dialect == Dialect::SqlServer)
        return s("execute proc_yb_jsqd ") + quote(mdtrtId, dialect);
    return s("call proc_yb_jsqd(") + quote(mdtrtId, dialect) + QLatin1Char(')');
}

int SettlementListStore::openPrintLines(const QString &mdtrtId, int dbKind)
{
    return Idb::instance().Open(query, printLinesStatement(mdtrtId, dbKind));
}

} // namespace htsys::db
