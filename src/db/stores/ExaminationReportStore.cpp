/*
 * Saves one examination report by first opening the out_jcbgd row keyed by visit and detail
 * number. It then updates that row's moment, site, text and flag when the row exists, or inserts a
 * new row otherwise. The same key bindings serve the lookup and the write.
 */
#include "stores/ExaminationReportStore.h"

#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

int ExaminationReportStore::save(const ExaminationReport &report)
{
    // The key is bound once and reused: the lookup, the update's where clause and the insert's
    // first two values all read :visit and :detail.
    const Bindings key{{QStringLiteral(":visit"), stores::boundText(report.visit)},
                       {QStringLiteral(":detail"), stores::boundText(report.detail)}};
    if (Idb::instance().Open(query,
                             QStringLiteral("select * from out_jcbgd where jiuzhenid=:visit "
                                            "and MXXH=:detail"),
                             key)
        != 0)
        return -1;
    // Whether a row exists is read before close, because the same query is reused for the write. A
    // failed open returns -1 before anything is written.
    const bool stored = !query.isEmpty();
    query.close();
    Bindings values;
    // The moment is bound as formatted text rather than as a date value, so every database kind
    // receives the same string.
    values << std::pair{QStringLiteral(":moment"),
                        QVariant(report.reported.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))}
           << std::pair{QStringLiteral(":site"), stores::boundText(report.site)}
           << std::pair{QStringLiteral(":text"), stores::boundText(report.text)}
           << std::pair{QStringLiteral(":flag"), stores::boundText(report.flag)};
    // The update passes key and values apart to execByKey; the insert binds the joined list key +
    // values in one call.
    if (stored)
        return stores::execByKey(query,
                                 QStringLiteral("update out_jcbgd set BGRQ=:moment,JCBW=:site,"
                                                "BGJG=:text,YCTS=:flag where jiuzhenid=:visit "
                                                "and MXXH=:detail"),
                                 key, values);
    return Idb::instance().Exec(query,
                                QStringLiteral("insert into out_jcbgd(JiuZhenID,MXXH,BGRQ,JCBW,"
                                               "BGJG,YCTS)VALUES(:visit,:detail,:moment,:site,"
                                               ":text,:flag)"),
                                key + values);
}

} // namespace htsys::db
