// The matching screen's statements: the organisation's drugs with their stored matches
// (view_matecode, YB_MATECODE), the insurance drug catalogue and its self-pay ratios, the
// code lists of the screen's drop-downs, the stored procedure that keeps a match, and the
// deletes. Written for the database kind; values bound. Each returns 0 or -1 (shown by Idb).
#pragma once

#include <QString>

namespace htsys::db {

class Query;

// What the own-goods list shows.
struct OwnGoodsFilter
{
    bool matched = false;    // matched goods, else those without a match
    bool only000 = false;    // matched: only codes ending "000"
    bool onePercent = false; // matched: only codes with a 1% self-pay ratio
    bool inStock = false;    // only goods with stock
};

// One pair as the stored procedure takes it.
struct DrugMatch
{
    QString gid, ybcode, zwmc, sflb, ypdj, cname, sypc, syff, mcyl, unitRate, minJL, MinUnit;
};

class DrugMatchStore
{
public:
    DrugMatchStore(Query &query, int dbKind)
        : query(query)
        , dbKind(dbKind)
    {}

    int openOwnGoods(const OwnGoodsFilter &filter);
    // The catalogue statement of a "YBDJ" level (0, 1 or 2); empty for any other level.
    QString catalogueStatement(int level) const;
    // The statement of a catalogue code's self-pay ratios, by kind of insured person, with
    // the code written in for the database kind (for a query opened on another thread).
    QString selfPayRatioStatement(const QString &code) const;
    // Code lists: yb_dmzd rows (dmlb, dmsb, dmmc) of a type; charge classes are limited to
    // 11, 12 and 13. tc_position rows (id, cname) of a state.
    int openCodes(const QString &type);
    int openPositions(int state);
    // Keeps one pair through save_yb_matecode2 (ypdj "1" when blank).
    int saveMatch(const DrugMatch &match);
    // The characters YB_MATECODE.ybcode holds; 0 when not known.
    int codeColumnLength();
    int deleteMatch(const QString &gid);

private:
    Query &query;
    int dbKind;
};

} // namespace htsys::db
