#include "stores/RequestLogStore.h"

#include "Query.h"
#include "SqliteStore.h"

namespace htsys::db {

int RequestLogStore::openDays(const QDate &first, const QDate &last)
{
    return ExecSqlite(query,
                      QStringLiteral("select _id,jyh,rq,hoscode,instr,outstr,bz from ybrz.ybrz"
                                     " where rq between :first and :last order by _id desc"),
                      {{QStringLiteral(":first"),
                        first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")},
                       {QStringLiteral(":last"), last.toString(QStringLiteral("yyyy-MM-dd"))
                                                     + QStringLiteral(" 23:59:59")}});
}

int RequestLogStore::clear()
{
    if (ExecSqlite(query, QStringLiteral("begin")) != 0)
        return -1;
    // The numbering lives in the log file's own sequence table: named with its schema, since
    // the main store file may have a sequence table of its own.
    if (ExecSqlite(query, QStringLiteral("delete from ybrz.ybrz")) != 0
        || ExecSqlite(query, QStringLiteral("update ybrz.sqlite_sequence set seq = 0"
                                            " where name = 'ybrz'"))
               != 0
        || ExecSqlite(query, QStringLiteral("commit")) != 0) {
        query.close();
        query.setSql(QStringLiteral("rollback"));
        query.exec();
        return -1;
    }
    return 0;
}

} // namespace htsys::db
