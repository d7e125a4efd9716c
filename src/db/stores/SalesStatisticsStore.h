// The insured sales and the insured persons as the statistics screens sum and list them: the
// fee lines (kc22_new) of the settlements (yb_mzjs_gjpt) with their goods (tr_matecode), the
// insured persons (yb_prn_baseinfo) and the dosage forms of the code dictionary (yb_dmzd_new).
// Statements run through Idb on the caller's query, every operator text bound; every call
// returns 0 or -1 (the error shown by Idb).
#pragma once

#include <QString>

namespace htsys::db {

class Query;

// The filters of the sales statistics. Texts are taken as given (the screen trims them);
// an empty text or code filters nothing.
struct SalesStatisticsFilter
{
    QString from, to;    // settlement times, "yyyy-MM-dd HH:mm:ss"
    QString goods;       // the goods number, or part of the goods' spelling code or name
    QString drugClass;   // is_otc: "0" OTC, "1" prescription drug
    QString grade;       // YPDJ as stored
    QString chargeClass; // SFLB: "11", "12", "13"
    QString customer;    // part of the insured person's name, or the personal number
    int orgid = 0, uid = 0;
    bool ranking = false;
    bool byAmount = false; // the ranking by amount rather than by quantity
    int limit = 0;         // rows of a ranking
};

// The filters of the insured-person statistics.
struct InsuredPersonFilter
{
    QString name; // part of the person's name; empty: every person
    int orgid = 0, uid = 0;
    // A ranking: the settlements of the period only, the first limit persons.
    bool ranking = false;
    QString from, to;
    int limit = 0;
};

class SalesStatisticsStore
{
public:
    explicit SalesStatisticsStore(Query &query)
        : query(query)
    {}

    // The insured fee lines of the unit's settlements summed per catalogue code, goods and
    // class, lines whose quantities sum to 0 left out, by quantity (or amount) descending.
    int openStatistics(const SalesStatisticsFilter &filter);
    // Every settled fee line of the period (of every unit) with its settlement, person and
    // goods number, by settlement time; search is a name, code, certificate or personal
    // number, matched as the screen describes (empty: every line).
    int openSalesDetail(const QString &from, const QString &to, const QString &search);
    // The dosage forms of the code dictionary (DMLB '0008': dmsb the code, dmmc the name).
    int openDosageForms();
    // The insured persons who settled at the unit with their cash and total fees, largest
    // total first.
    int openInsuredPersons(const InsuredPersonFilter &filter);

private:
    Query &query;
};

} // namespace htsys::db
