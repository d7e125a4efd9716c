/*
 * Implements DictionaryStore on yb_dmzd_new and yb_dmzdhz through Idb, on the store's query. The
 * reads leave the query open for the caller. typeExists and addMissingCodes read a result and
 * close it before returning or before the next statement, as the same query serves both the check
 * and the insert.
 */
#include "stores/DictionaryStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"

namespace htsys::db {

using stores::boundText;

int DictionaryStore::openDownloadOptionCodes()
{
    return Idb::instance().Open(
        query, QStringLiteral("select * from yb_dmzd_new where state=1 and dmlb in("
                              "'med_chrgitm_type','chrgitm_lv','lmt_used_flag','list_type',"
                              "'med_use_flag','matn_used_flag','hilist_use_type','lmt_cpnd_type',"
                              "'vali_flag','selfpay_prop_psn_type','selfpay_prop_type',"
                              "'hilist_lmtpric_type','overlmt_dspo_way')"));
}

int DictionaryStore::openValidityCodes()
{
    return Idb::instance().Open(
        query, QStringLiteral("select * from yb_dmzd_new where dmlb in('vali_flag') and state=1"));
}

int DictionaryStore::openTypes()
{
    // The first character is compared as text. "1001" lies between '0' and '9' and is dropped,
    // while "vali_flag" is kept.
    return Idb::instance().Open(
        query, QStringLiteral(
                   "select dmlb,dmmc from yb_dmzdhz where left(dmlb,1) not between '0' and '9'"));
}

int DictionaryStore::typeExists(const QString &type, bool &exists)
{
    // exists starts as false, so a failed statement leaves it false rather than unchanged.
    exists = false;
    if (Idb::instance().Open(query, QStringLiteral("select 1 from yb_dmzdhz where dmlb=:t"),
                             {{QStringLiteral(":t"), boundText(type)}})
        != 0)
        return -1;
    exists = !query.isEmpty();
    query.close();
    return 0;
}

int DictionaryStore::addType(const QString &type, const QString &name)
{
    return Idb::instance().Exec(
        query, QStringLiteral("insert into yb_dmzdhz(dmlb,dmmc) values(:t,:n)"),
        {{QStringLiteral(":t"), boundText(type)}, {QStringLiteral(":n"), boundText(name)}});
}

int DictionaryStore::addMissingCodes(const QString &type,
                                     const QList<QPair<QString, QString>> &codes)
{
    // Each code is checked and then inserted on its own, with no transaction, so a failure midway
    // returns -1 with the earlier inserts kept. A value listed twice is inserted once; the second
    // check finds the first insert.
    for (const auto &[value, label] : codes) {
        const Bindings key
            = {{QStringLiteral(":t"), boundText(type)}, {QStringLiteral(":v"), boundText(value)}};
        if (Idb::instance().Open(
                query, QStringLiteral("select 1 from yb_dmzd_new where dmlb=:t and dmsb=:v"), key)
            != 0)
            return -1;
        const bool found = !query.isEmpty();
        query.close();
        if (found)
            continue;
        // The insert reuses the check's :t and :v and adds :n; state is written as 1 in the text.
        Bindings values = key;
        values.append({QStringLiteral(":n"), boundText(label)});
        if (Idb::instance().Exec(query,
                                 QStringLiteral("insert into yb_dmzd_new(dmlb,dmsb,dmmc,state) "
                                                "values(:t,:v,:n,1)"),
                                 values)
            != 0)
            return -1;
    }
    return 0;
}

} // namespace htsys::db
