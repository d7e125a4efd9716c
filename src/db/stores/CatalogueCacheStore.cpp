/*
 * Builds the statements that copy the insurance catalogue between the host MySQL database (Idb)
 * and the local SQLite cache (ExecSqlite). The reads select the merged catalogue columns from
 * either side, each cutting pacmatl to its own length. The row statements insert one row through
 * positional placeholders and, when its key already exists, overwrite only a chosen list of
 * columns: SQLite through ON CONFLICT ... excluded, MySQL through ON DUPLICATE KEY UPDATE ...
 * values(). The caller binds a row's values in the order of the columns it passed.
 */
#include "stores/CatalogueCacheStore.h"

#include "Idb.h"
#include "Query.h"
#include "SqliteStore.h"
#include "stores/MakerFileStore.h"

namespace htsys::db {

namespace {

// The first version of the drug catalogue the store does not keep.
const char *const FirstDrugVersion = "X001_20230705000000_A";

// One placeholder per column: columns a,b give "insert into t(a,b) values(?,?)". The columns are
// used as given, quoted or not.
QString insertOf(const QString &table, const QStringList &columns)
{
    QStringList values;
    for (qsizetype i = 0; i < columns.size(); ++i)
        values << QStringLiteral("?");
    return QStringLiteral("insert into ") + table + QLatin1Char('(')
           + columns.join(QLatin1Char(',')) + QStringLiteral(") values(")
           + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

// arg replaces every %1, so "%1=excluded.%1" with gtyp gives "gtyp=excluded.gtyp". The assignments
// are joined with commas.
QString assignments(const QStringList &columns, const QString &pattern)
{
    QStringList out;
    for (const QString &c : columns)
        out << pattern.arg(c);
    return out.join(QLatin1Char(','));
}

} // namespace

int CatalogueCacheStore::openHostCatalogue()
{
    QStringList columns;
    // The host's pacmatl is cut to 25 characters. Every other name is quoted with backquotes as it
    // comes.
    for (const QString &c : mergedCatalogueColumns())
        columns << (c == QLatin1String("pacmatl")
                        ? QStringLiteral("left(`pacmatl`,25) as `pacmatl`")
                        : QLatin1Char('`') + c + QLatin1Char('`'));
    return Idb::instance().Open(query, QStringLiteral("select ") + columns.join(QLatin1Char(','))
                                           + QStringLiteral(" from yb_ybml"));
}

int CatalogueCacheStore::openCachedCatalogue()
{
    QStringList columns;
    // The cache's pacmatl is cut to 50 characters. The editdate test compares text, so a row whose
    // editdate is null or not after '2000-01-01' is left out.
    for (const QString &c : mergedCatalogueColumns())
        columns << (c == QLatin1String("pacmatl") ? QStringLiteral("substr(pacmatl,1,50) pacmatl")
                                                  : c);
    return ExecSqlite(query, QStringLiteral("select ") + columns.join(QLatin1Char(','))
                                 + QStringLiteral(" from yb_ybml where editdate>'2000-01-01'"));
}

int CatalogueCacheStore::openNewDrugs(const QString &schema)
{
    // The schema is placed directly before the quoted table, so it is either empty or ends in its
    // own dot. Versions are compared as text, and FirstDrugVersion itself is excluded by the
    // strict >.
    return Idb::instance().Open(query, QStringLiteral("select * from %1`yb_drug_ml` where "
                                                      "ver_name>'%2'")
                                           .arg(schema, QLatin1String(FirstDrugVersion)));
}

QString CatalogueCacheStore::cacheCatalogueRow(const QStringList &columns)
{
    // On a conflict on hilist_code, only these 19 columns take the new row's values; every other
    // column keeps what the cache held.
    static const QStringList updated = {"hilist_pric_uplmt_amt",
                                        "chrgitm_lv",
                                        "convrat",
                                        "gtyp",
                                        "jcyp",
                                        "mkt_stas",
                                        "vali_flag",
                                        "editdate",
                                        "hilist_name",
                                        "chemname",
                                        "ver_name",
                                        "aprvno",
                                        "prodentp_name",
                                        "chld_medc",
                                        "otc_flag",
                                        "wubi",
                                        "pinyin",
                                        "pacspec",
                                        "min_pac_cnt"};
    return insertOf(QStringLiteral("yb_ybml"), columns)
           + QStringLiteral(" ON CONFLICT(hilist_code) DO UPDATE SET ")
           + assignments(updated, QStringLiteral("%1=excluded.%1"));
}

QString CatalogueCacheStore::hostCatalogueRow(const QStringList &columns)
{
    // The host update overwrites 11 columns, fewer than the cache's. Those names go unquoted,
    // while the inserted columns are quoted through quoteIdentifier.
    static const QStringList updated = {"hilist_pric_uplmt_amt",
                                        "chrgitm_lv",
                                        "convrat",
                                        "gtyp",
                                        "jcyp",
                                        "mkt_stas",
                                        "vali_flag",
                                        "editdate",
                                        "hilist_name",
                                        "wubi",
                                        "pinyin"};
    QStringList quoted;
    for (const QString &c : columns)
        quoted << quoteIdentifier(c);
    // values(c) names the value this insert would have given c. MySQL takes the update path on a
    // clash with the primary key or any unique key.
    return insertOf(QStringLiteral("yb_ybml"), quoted) + QStringLiteral(" on duplicate key update ")
           + assignments(updated, QStringLiteral("%1=values(%1)"));
}

QString CatalogueCacheStore::cacheDrugRow(const QStringList &columns)
{
    // An existing drug, keyed by med_list_codg, only takes the new market status and version.
    return insertOf(QStringLiteral("yb_drug_ml"), columns)
           + QStringLiteral(" ON CONFLICT(med_list_codg) DO UPDATE SET mkt_stas "
                            "=excluded.mkt_stas,ver_name=excluded.ver_name");
}

} // namespace htsys::db
