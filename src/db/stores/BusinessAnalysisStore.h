// The key figures of the insurance business over the settlements (yb_mzjs_gjpt) and their fee
// lines (kc22_new): person-times, head count, fee totals and fund payments of a period and of
// the same period a year earlier, small bills, and the listed fees per drug class; the
// organisation's units (tr_unit) to choose from. The period's statements hand the dates on
// through session variables (Idb::OpenBatch); values are bound. Every call returns 0 or -1
// (the error shown by Idb).
#pragma once

#include <QString>

namespace htsys::db {

class Query;

struct BusinessAnalysisFilter
{
    QString from, to;  // "yyyy-MM-dd HH:mm:ss"
    int unit = 0;      // a unit's uid; 0: every unit
    QString visitKind; // clr_type ("41", "11", "14"); empty: every kind
    // The clearing area: "1" the city (the first four characters of the pooling area), "2"
    // the province ("3399"), "3" outside the province (not its first two characters); "0"
    // or anything else: every area.
    QString insuranceType;
    QString poolingArea; // the operator's pooling-area code
    QString smallBill
        = QStringLiteral("10.00"); // bills of at least 0 and below this amount are small
};

class BusinessAnalysisStore
{
public:
    explicit BusinessAnalysisStore(Query &query)
        : query(query)
    {}

    // The organisation's active units (uid, uname).
    int openUnits(int orgid);
    // One row: d1 and d2 the period's bounds, d3 and d4 the same a year earlier.
    int openPeriod(const QString &from, const QString &to);
    // One row of figures (人次数, 人头数, 医疗费总额, ... 小单数) of the period, or of the same
    // period a year earlier. Refunded and removed settlements never count.
    int openFigures(const BusinessAnalysisFilter &filter, bool yearBefore);
    // The fees per drug class (总金额, 列支费, 类别: 中成药, 西药, 中草药, 其它) of the
    // period's settlements in the unit and area chosen.
    int openClassShares(const BusinessAnalysisFilter &filter);

    // The clearing-area condition of the filter (the column prefixed, as "b."), with its
    // value bound as ":area"; empty for every area.
    static QString areaCondition(const QString &insuranceType, const QString &columnPrefix);
    static QString areaValue(const QString &insuranceType, const QString &poolingArea);

private:
    Query &query;
};

} // namespace htsys::db
