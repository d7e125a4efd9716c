// The examination reports of a visit's prescribed items (out_jcbgd: one row per visit
// JiuZhenID and detail number MXXH, with the report's moment BGRQ, the examination site JCBW,
// the report text BGJG and the abnormal flag YCTS). Values bound; 0 or -1 (shown by Idb).
#pragma once

#include <QDateTime>
#include <QString>

namespace htsys::db {

class Query;

struct ExaminationReport
{
    QString visit, detail;
    QDateTime reported; // written as "yyyy-MM-dd HH:mm:ss"
    QString site, text, flag;
};

class ExaminationReportStore
{
public:
    explicit ExaminationReportStore(Query &query)
        : query(query)
    {}

    // Updates the report of the visit and detail number, or inserts it when there is none.
    int save(const ExaminationReport &report);

private:
    Query &query;
};

} // namespace htsys::db
