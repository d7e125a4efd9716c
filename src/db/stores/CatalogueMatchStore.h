// The organisation's goods matched to catalogue codes as the platform is told of them: the
// upload mark ppsc per goods (1 uploaded, 0 withdrawn) in yb_scml or tr_matecode_ext, the
// match a withdrawal names, and the goods list the console uploads from. Statements run
// through Idb on the caller's query with bound values; every call returns 0 or -1 (shown by
// Idb).
#pragma once

#include <QString>

namespace htsys::db {

class Query;

// The table that keeps the upload marks.
enum class MatchMarkTable { Scml, MatecodeExt };

// The filters of the console's goods list.
struct MatchListFilter
{
    QString category;  // goods category code prefix; empty: every category
    QString codeOrBar; // part of the goods number or bar code; empty: every goods
    QString ppsc;      // "0" not uploaded, "1" uploaded, empty: both
    int orgid = 0;
};

class CatalogueMatchStore
{
public:
    explicit CatalogueMatchStore(Query &query)
        : query(query)
    {}

    // Sets the goods' mark, adding its row when it has none (one row per goods).
    int mark(MatchMarkTable table, const QString &gid, int ppsc);
    // The match a withdrawal of one goods names: one row fixmedins_hilist_id, list_type
    // ("102" when the goods' category has no catalogue class), med_list_codg; no row when
    // the goods is unknown or not active.
    int openMatch(const QString &gid);
    // The goods with an insurance code, one row per goods with the columns of the match
    // object (fixmedins_hilist_id, fixmedins_hilist_name, list_type, med_list_codg,
    // begndate, enddate, aprvno, dosform, prcunt, spec, pacspec, scdz, prdr_name).
    int openMatchList(MatchMarkTable table, const MatchListFilter &filter, int dbKind);
    // The goods categories of the organisation and the shared ones (orgid 0): code, note.
    int openCategories(int orgid);

private:
    Query &query;
};

} // namespace htsys::db
