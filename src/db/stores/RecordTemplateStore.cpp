/*
 * Creates, lists, renames and deletes record templates, writing each statement for the database
 * kind given at construction. On SQL Server, table names get the dbo. prefix, PYCODE comes from a
 * spelling function and numbers are drawn under a table lock. Other kinds get locally made
 * initials and a named server lock. Adding draws the next MUID inside a transaction and inserts
 * header and content under it; removing deletes both in one transaction.
 */
#include "stores/RecordTemplateStore.h"

#include "Dialogs.h"
#include "Idb.h"
#include "PinyinInitials.h"
#include "Query.h"
#include "stores/BoundText.h"

#include <QDateTime>

namespace htsys::db {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Every branch of the store tests only for SQL Server, so any other kind that dialectOfKind maps
// gets the MySQL-style statements.
bool sqlServer(int dbKind)
{
    return dialectOfKind(dbKind) == Dialect::SqlServer;
}

// PYCODE holds 25 characters.
constexpr int PinyinWidth = 25;

// The numbers are drawn one save at a time, under a lock of the server that only template
// saves take: the table has no key, and two saves reading the highest number at once would
// both take the next one. How long a save waits for another workstation's.
const char *const NumberLock = "htsys.Dict_BingLi_Mu";
// get_lock waits up to this many seconds for another holder before giving up with 0.
constexpr int NumberLockWaitSeconds = 10;

} // namespace

QStringList RecordTemplateStore::tableDefinitions(int dbKind)
{
    // SQL Server's statements carry no IF NOT EXISTS, so ensureTables checks for each table before
    // running them; both lists keep the header table first.
    if (sqlServer(dbKind)) {
        return {s("CREATE TABLE Dict_BingLi_Mu([MUID][int],[MUNAME][varchar](50),"
                  "[PYCODE][varchar](25),[pid][int],[createdate][datetime])"),
                s("CREATE TABLE [DICT_BingLi_Mu_List] ([MUID][int],[GMS][varchar](60) NULL,"
                  "[JWS][varchar](100) NULL,[JBMS][varchar](400) NULL,[XBS][varchar](500) NULL,"
                  "[TGJC][varchar](300) NULL,[YZ][varchar](400) NULL,[TW][VARCHAR](10),"
                  "[XL][VARCHAR](10),[HX][VARCHAR](10),[SZY][VARCHAR](10),[SSY][VARCHAR](10),"
                  "[JBBM][varchar](120) NULL,[BA][varchar](500))")};
    }
    return {s("CREATE TABLE IF NOT EXISTS Dict_BingLi_Mu(MUID int,MUNAME varchar(50),"
              "PYCODE varchar(25),pid int,createdate datetime)"),
            s("CREATE TABLE IF NOT EXISTS DICT_BingLi_Mu_List(MUID int,GMS varchar(60) NULL,"
              "JWS varchar(100) NULL,JBMS varchar(400) NULL,XBS varchar(500) NULL,"
              "TGJC varchar(300) NULL,YZ varchar(400) NULL,TW varchar(10),XL varchar(10),"
              "HX varchar(10),SZY varchar(10),SSY varchar(10),JBBM varchar(120) NULL,"
              "BA varchar(500))")};
}

QString RecordTemplateStore::table(const char *name) const
{
    // For example table("Dict_BingLi_Mu") gives dbo.Dict_BingLi_Mu on SQL Server and the bare name
    // elsewhere.
    return (sqlServer(dbKind) ? s("dbo.") : QString()) + s(name);
}

int RecordTemplateStore::ensureTables()
{
    const QStringList ddl = tableDefinitions(dbKind);
    const QStringList names{s("DICT_BingLi_Mu"), s("DICT_BingLi_Mu_List")};
    // ddl[i] and names[i] describe the same table; the first failing statement stops the loop, and
    // a table made before it stays.
    for (int i = 0; i < ddl.size(); ++i) {
        // MySQL makes a table only when missing by itself; SQL Server is asked first.
        if (sqlServer(dbKind) && UserTableExists(names[i], s("U")))
            continue;
        if (Idb::instance().Exec(query, ddl[i]) != 0)
            return -1;
    }
    return 0;
}

int RecordTemplateStore::nameExists(const QString &name)
{
    if (Idb::instance().Open(
            query, s("select MUID from ") + table("Dict_BingLi_Mu") + s(" where MUNAME=:name"),
            {{s(":name"), stores::boundText(name)}})
        != 0)
        return -1;
    // Read before close, since closing drops the rows; found means at least one header has the
    // name.
    const bool found = !query.isEmpty();
    query.close();
    return found ? 1 : 0;
}

int RecordTemplateStore::add(const QString &name, int ownerPid, const RecordTemplateContent &c,
                             int &muid)
{
    Idb &db = Idb::instance();
    // The host's spelling function is SQL Server's; elsewhere the module's own initials.
    const QString pinyin = sqlServer(dbKind) ? s("dbo.fun_GetSpellCode(:name,1)") : s(":pycode");
    // Initials are cut to the 25 characters PYCODE holds; on SQL Server the spelling function
    // computes them from the bound name instead.
    const QString initials = sqlServer(dbKind) ? QString() : GetPinyinInitials(name, PinyinWidth);
    // SQL Server holds the table locked to the commit from the read on; elsewhere the named
    // lock is taken first, on the session that writes (OpenBatch keeps to it).
    const Bindings lock{{s(":lock"), s(NumberLock)}};
    if (!sqlServer(dbKind)) {
        if (db.OpenBatch(query, s("select get_lock(:lock,:wait)"),
                         lock + Bindings{{s(":wait"), NumberLockWaitSeconds}})
            != 0)
            return -1;
        // get_lock gives 1 when the lock was taken, 0 after the wait ran out and NULL on error;
        // only 1 counts, and an empty result counts as not locked.
        const bool locked = !query.isEmpty() && query.value(0).toInt() == 1;
        query.close();
        if (!locked) {
            // A template save of another workstation holds it, or a statement of the
            // maintenance console whose function, view or trigger took the same named lock.
            ShowMessageBox(s("其他工作站正在保存病历模板，或维护工具“查询二”中执行的语句（经存储"
                             "函数、视图或触发器）占用了保存模板所需的锁，请稍后再保存。"),
                           s("提示"), s("error"), 1);
            return -1;
        }
    }
    const int result = db.InTransaction(query, [&] {
        // The number is read inside the transaction, so the inserts follow it under the same lock:
        // an empty table gives 0+1=1, and a highest MUID of 7 gives 8. On SQL Server, tablockx
        // with holdlock keeps other saves from reading until the commit.
        if (db.Open(query, (sqlServer(dbKind) ? s("select isnull(max(MUID),0)+1 from ")
                                              : s("select ifnull(max(MUID),0)+1 from "))
                               + table("Dict_BingLi_Mu")
                               + (sqlServer(dbKind) ? s(" with (tablockx,holdlock)") : QString()))
            != 0)
            return false;
        // An empty result also falls back to 1, so muid is set before either insert runs.
        muid = query.isEmpty() ? 1 : query.field(0).asInteger();
        query.close();
        if (db.Exec(query,
                    s("insert into ") + table("Dict_BingLi_Mu")
                        + s("(MUID,MUNAME,PYCODE,pid,createdate) values(:muid,:name,") + pinyin
                        + s(",:pid,:now)"),
                    {{s(":muid"), muid},
                     {s(":name"), stores::boundText(name)},
                     {s(":pycode"), stores::boundText(initials)},
                     {s(":pid"), ownerPid},
                     {s(":now"), QDateTime::currentDateTime()}})
            != 0)
            return false;
        // The content row takes the same MUID; its failure makes the lambda false, so the
        // transaction does not keep the header either.
        return db.Exec(query,
                       s("insert into ") + table("DICT_BingLi_Mu_List")
                           + s("(MUID,GMS,JWS,JBMS,XBS,BA,YZ,TW,XL,HX,SZY,SSY,JBBM) values(:muid,"
                               ":GMS,:JWS,:JBMS,:XBS,:BA,:YZ,:TW,:XL,:HX,:SZY,:SSY,:JBBM)"),
                       {{s(":muid"), muid},
                        {s(":GMS"), stores::boundText(c.GMS)},
                        {s(":JWS"), stores::boundText(c.JWS)},
                        {s(":JBMS"), stores::boundText(c.JBMS)},
                        {s(":XBS"), stores::boundText(c.XBS)},
                        {s(":BA"), stores::boundText(c.BA)},
                        {s(":YZ"), stores::boundText(c.YZ)},
                        {s(":TW"), stores::boundText(c.TW)},
                        {s(":XL"), stores::boundText(c.XL)},
                        {s(":HX"), stores::boundText(c.HX)},
                        {s(":SZY"), stores::boundText(c.SZY)},
                        {s(":SSY"), stores::boundText(c.SSY)},
                        {s(":JBBM"), stores::boundText(c.JBBM)}})
               == 0;
    });
    // The named lock is released after the transaction whatever its result, and the release
    // statement's outcome does not change what is returned.
    if (!sqlServer(dbKind))
        db.Exec(query, s("do release_lock(:lock)"), lock);
    return result;
}

int RecordTemplateStore::openTemplates(Query &list, int personId)
{
    // pid 0 marks a public template, so an operator sees those plus their own, header columns
    // only.
    return Idb::instance().Open(list,
                                s("select * from ") + table("Dict_BingLi_Mu")
                                    + s(" where (pid=0 or pid=:pid) order by MUID"),
                                {{s(":pid"), personId}});
}

int RecordTemplateStore::openContent(int muid)
{
    return Idb::instance().Open(
        query, s("select * from ") + table("DICT_BingLi_Mu_List") + s(" where MUID=:muid"),
        {{s(":muid"), muid}});
}

int RecordTemplateStore::rename(int muid, const QString &name)
{
    return Idb::instance().Exec(
        query, s("update ") + table("Dict_BingLi_Mu") + s(" set MUNAME=:name where MUID=:muid"),
        {{s(":name"), stores::boundText(name)}, {s(":muid"), muid}});
}

int RecordTemplateStore::remove(int muid)
{
    Idb &db = Idb::instance();
    const Bindings key{{s(":muid"), muid}};
    // Content is deleted before the header, and the second delete runs only when the first
    // succeeded; either failure returns false to InTransaction.
    return db.InTransaction(query, [&] {
        return db.Exec(query,
                       s("delete from ") + table("DICT_BingLi_Mu_List") + s(" where MUID=:muid"),
                       key)
                   == 0
               && db.Exec(query,
                          s("delete from ") + table("Dict_BingLi_Mu") + s(" where MUID=:muid"), key)
                      == 0;
    });
}

} // namespace htsys::db
