/*
 * Rebuilds the disease catalogue ka06_new from three tables in the qtk schema, and counts their
 * valid rows; both members use the query the store was built with. rebuild lists every statement
 * up front and runs them in order inside one InTransaction, stopping at the first failure.
 * fromCatalogue gives the three copies a single shape that differs only in source columns, table,
 * kind and filter.
 */
#include "stores/DiseaseStore.h"

#include "Idb.h"
#include "Query.h"

#include <QStringList>

namespace htsys::db {

namespace {

// The 18 catalogue columns, in the order fromCatalogue's select list fills them.
const QString Columns = QStringLiteral(
    "`疾病编码`,`疾病名称`,`病种标识码`,`开始时间`,`终止时间`,`拼音码`,`五笔码`,`附加码`,"
    "`有效标志`,`工伤使用标志`,`生育使用标志`,`病种类别`,`特病分类`,`是否使用治疗方案`,"
    "`疾病编码分类`,`经办人`,`经办时间`,`备注`");

QString fromCatalogue(const char *code, const char *name, const char *kind, const char *table,
                      const char *condition)
{
    // For example, fromCatalogue("diag_code","diag_name","1","yb_jbmlk",...) selects diag_code,
    // diag_name, '1', crte_time, null and the first 20 characters of pinyin, among others, from
    // qtk.yb_jbmlk where the condition holds. The arguments are pasted in as text, not bound.
    return QStringLiteral("insert into ka06_new(") + Columns + QStringLiteral(") select ")
           + QString::fromLatin1(code) + QLatin1Char(',') + QString::fromLatin1(name)
           + QStringLiteral(",'") + QString::fromLatin1(kind)
           + QStringLiteral("',crte_time,null,left(pinyin,20),'','',vali_flag,null,null,'1',null,"
                            "null,null,cast('' as char(30)),updt_time,memo from qtk.")
           + QString::fromLatin1(table) + QStringLiteral(" where ")
           + QString::fromLatin1(condition);
}

} // namespace

int DiseaseStore::countSources(int &western, int &tcmDiseases, int &tcmSyndromes)
{
    // The counts are zeroed first, so a failed read leaves all three at 0.
    western = tcmDiseases = tcmSyndromes = 0;
    if (Idb::instance().Open(
            query,
            QStringLiteral("select (select count(*) from qtk.yb_jbmlk where vali_flag='1' and "
                           "diag_code<>''),(select count(*) from qtk.yb_zyjbml where "
                           "vali_flag='1'),(select count(*) from qtk.yb_zyzhml where "
                           "vali_flag='1')"))
        != 0)
        return -1;
    // The single row holds three subquery counts. The western count leaves out blank codes, as
    // rebuild's copy does.
    western = query.field(0).asInteger();
    tcmDiseases = query.field(1).asInteger();
    tcmSyndromes = query.field(2).asInteger();
    query.close();
    return 0;
}

int DiseaseStore::rebuild(bool addTcmToLocalUse)
{
    // The order matters. The catalogue is emptied and refilled before ka06_bd_new and yb_jb are
    // pruned against it; pruning first would test them against the old or an empty catalogue.
    QStringList statements = {
        QStringLiteral("delete from ka06_new"),
        fromCatalogue("diag_code", "diag_name", "1", "yb_jbmlk", "vali_flag='1' and diag_code<>''"),
        fromCatalogue("dise_type_code", "dise_type_name", "2", "yb_zyjbml", "vali_flag='1'"),
        fromCatalogue("sds_type_code", "sds_type_name", "3", "yb_zyzhml", "vali_flag='1'"),
        QStringLiteral("delete from ka06_bd_new where `疾病编码` not in(select `疾病编码` from "
                       "ka06_new)"),
        QStringLiteral("delete from yb_jb where AKA120 not in(select `疾病编码` from ka06_new)"),
    };
    // Runs last, after the refill. It copies the codes of kind 2 or 3 that ka06_bd_new lacks, and
    // distinct keeps a code repeated in the catalogue from being inserted twice.
    if (addTcmToLocalUse)
        statements << QStringLiteral("insert into ka06_bd_new(") + Columns
                          + QStringLiteral(") select distinct ") + Columns
                          + QStringLiteral(" from ka06_new where `疾病编码` not in(select "
                                           "`疾病编码` from ka06_bd_new) and `病种标识码` in "
                                           "('2','3')");
    Idb &db = Idb::instance();
    return db.InTransaction(query, [&] {
        for (const QString &sql : statements)
            if (db.Exec(query, sql) != 0)
                return false;
        return true;
    });
}

} // namespace htsys::db
