/*
 * Runs the statements of the code dictionary screen and of the import on yb_dmzdhz and yb_dmzd_new
 * through Idb, each returning 0 or -1. The reads leave the query open for the caller, and
 * findCategory reads its answer off the query it has just opened. Writes that must move together
 * run inside Idb::InTransaction: a category deleted with its codes, and many codes saved at once.
 * The rest go as single statements. An import calls importCategory and importCode for each line,
 * then addCategoriesOfImportedCodes to give codes without one a category row.
 */
#include "stores/CodeDictionaryStore.h"

#include "AccessCodes.h"
#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::stores {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

int openCodes(db::Query &query, const QString &kind)
{
    // Unlike the other reads, this one goes through openShowingError with statementErrorPrefix,
    // and it binds kind directly rather than through boundText.
    return openShowingError(
        query,
        QStringLiteral("select * from yb_dmzd_new where state=1 and dmlb=:dmlb order by dmsb"),
        statementErrorPrefix(), {{QStringLiteral(":dmlb"), kind}});
}

int openCategories(db::Query &query)
{
    return Idb::instance().Open(query, s("select dmlb,dmmc from yb_dmzdhz order by dmlb"));
}

int openCodeColumns(db::Query &query)
{
    // 1=2 is false for every row, so the result carries the table's columns and no rows.
    return Idb::instance().Open(query, s("select * from yb_dmzd_new where 1=2"));
}

int openCategoryCodes(db::Query &query, const QString &category)
{
    return Idb::instance().Open(query,
                                s("select * from yb_dmzd_new where dmlb=:dmlb order by dmsb"),
                                {{s(":dmlb"), boundText(category)}});
}

int findCategory(db::Query &query, const QString &category, bool &exists)
{
    // Any nonzero result from Open is passed on as -1, and exists is left untouched.
    if (Idb::instance().Open(query, s("select dmlb from yb_dmzdhz where dmlb=:dmlb"),
                             {{s(":dmlb"), boundText(category)}})
        != 0)
        return -1;
    // The query is left open on the row it found.
    exists = !query.isEmpty();
    return 0;
}

int addCategory(db::Query &query, const QString &category, const QString &name)
{
    return Idb::instance().Exec(query, s("insert into yb_dmzdhz(dmlb,dmmc) values(:dmlb,:dmmc)"),
                                {{s(":dmlb"), boundText(category)}, {s(":dmmc"), boundText(name)}});
}

int renameCategory(db::Query &query, const QString &category, const QString &name)
{
    // The category goes in as the identifying binding and the new name as a further one, in the
    // form execByKey takes them.
    return execByKey(query, s("update yb_dmzdhz set dmmc=:dmmc where dmlb=:dmlb"),
                     {{s(":dmlb"), boundText(category)}}, {{s(":dmmc"), boundText(name)}});
}

int deleteCategory(db::Query &query, const QString &category)
{
    Idb &db = Idb::instance();
    const db::Bindings key{{s(":dmlb"), boundText(category)}};
    // The codes are deleted before the category. The && skips the category delete once the code
    // delete fails, and the lambda's false is what InTransaction receives.
    return db.InTransaction(query, [&] {
        return execByKey(query, s("delete from yb_dmzd_new where dmlb=:dmlb"), key) == 0
               && execByKey(query, s("delete from yb_dmzdhz where dmlb=:dmlb"), key) == 0;
    });
}

int saveCodes(db::Query &query, const QList<CodeRow> &rows)
{
    // An empty list returns 0 without a statement, since "values" with no groups would not be a
    // valid insert.
    if (rows.isEmpty())
        return 0;
    QStringList groups;
    db::Bindings values;
    for (int i = 0; i < rows.size(); ++i) {
        const QString n = QString::number(i);
        // Each row gets its own numbered placeholders so that all rows go in one statement; for
        // i=2 the group reads "(:l2,:c2,:n2,:m2,now(),:s2)". editdate is written as now() in the
        // text, not bound.
        groups << s("(:l%1,:c%1,:n%1,:m%1,now(),:s%1)").arg(n);
        values << db::Bindings::value_type{s(":l") + n, boundText(rows[i].category)}
               << db::Bindings::value_type{s(":c") + n, boundText(rows[i].code)}
               << db::Bindings::value_type{s(":n") + n, boundText(rows[i].name)}
               << db::Bindings::value_type{s(":m") + n, boundText(rows[i].memo)}
               << db::Bindings::value_type{s(":s") + n, rows[i].state};
    }
    // A row that clashes with an existing key has dmmc, memo, editdate and state replaced from the
    // values offered, through values(column).
    const QString sql = s("insert into yb_dmzd_new(dmlb,dmsb,dmmc,memo,editdate,state) values")
                        + groups.join(QLatin1Char(','))
                        + s(" on duplicate key update dmmc=values(dmmc),memo=values(memo),"
                            "editdate=values(editdate),state=values(state)");
    // The lambda is true only when the single insert returns 0.
    return Idb::instance().InTransaction(
        query, [&] { return Idb::instance().Exec(query, sql, values) == 0; });
}

int openCategoryExport(db::Query &query, const QString &prefix)
{
    // LikeEscape is appended to the statement to go with the pattern that prefixPattern builds
    // from prefix.
    return Idb::instance().Open(query,
                                s("select * from yb_dmzdhz where dmlb like :prefix") + LikeEscape,
                                {{s(":prefix"), prefixPattern(prefix)}});
}

int openCodeExport(db::Query &query, const QString &prefix)
{
    return Idb::instance().Open(
        query,
        s("select dmlb,dmsb,dmmc,memo,state from yb_dmzd_new where dmlb like :prefix") + LikeEscape,
        {{s(":prefix"), prefixPattern(prefix)}});
}

int importCategory(db::Query &query, const QString &category, const QString &name)
{
    // This is the same insert as addCategory, except that an existing category is given the new
    // name through on duplicate key update.
    return Idb::instance().Exec(query,
                                s("insert into yb_dmzdhz(dmlb,dmmc) values(:dmlb,:dmmc)"
                                  " on duplicate key update dmmc=values(dmmc)"),
                                {{s(":dmlb"), boundText(category)}, {s(":dmmc"), boundText(name)}});
}

int importCode(db::Query &query, const CodeRow &row)
{
    // editdate is not in this statement, so an updated row keeps its old editdate.
    return Idb::instance().Exec(
        query,
        s("insert into yb_dmzd_new(dmlb,dmsb,dmmc,memo,state) values(:dmlb,:dmsb,:dmmc,:memo,"
          ":state) on duplicate key update dmmc=values(dmmc),memo=values(memo),"
          "state=values(state)"),
        {{s(":dmlb"), boundText(row.category)},
         {s(":dmsb"), boundText(row.code)},
         {s(":dmmc"), boundText(row.name)},
         {s(":memo"), boundText(row.memo)},
         {s(":state"), row.state}});
}

int addCategoriesOfImportedCodes(db::Query &query)
{
    // A row is added for each dmlb that is absent from yb_dmzdhz among codes edited after the
    // fixed day. It is named by min(memo), the smallest remark among that category's codes. The
    // day is bound as "yyyy-MM-dd" text.
    return Idb::instance().Exec(
        query,
        s("insert into yb_dmzdhz(dmlb,dmmc) select dmlb,min(memo) from yb_dmzd_new"
          " where dmlb not in(select dmlb from yb_dmzdhz) and editdate>:after group by dmlb"),
        {{s(":after"), access::CodeCategoriesEditedAfter.toString(s("yyyy-MM-dd"))}});
}

} // namespace htsys::stores
