// The drug-to-disease links: the main disease of a drug's insurance code prefix per
// organisation (yb_jb), the further diseases of a prefix (yb_jb_ext), and the lists the
// link screen shows: the valid diseases in their period and the organisation's goods with
// their link. A link belongs to the first 13 characters of the insurance code.
#pragma once

#include <QString>

namespace htsys::db {
class Query;
}

namespace htsys::stores {

// The length of the insurance code prefix that a link belongs to.
inline constexpr int LinkPrefixLength = 13;

// The valid diseases whose period holds today, on the query's own connection (the local
// SQLite store or the host database, each in its own form). 0 or -1 (shown).
int openLinkDiseases(db::Query &query, bool localStore);
// Whether the local store holds a valid disease (read on probe, bound to the store).
bool localStoreHasDiseases(db::Query &probe);

struct LinkedGoodsFilter
{
    int orgid = 0;
    int linkChoice = 0;  // 0 all, 1 linked, 2 not linked
    int stockChoice = 0; // 0 all (the goods in stock), 1 in stock, 2 out of stock
    int gid = -1;        // one goods only (a row read again), or every goods
};
// The organisation's insured goods with their stock mark (999 in stock, else 0) and the
// columns of their link (b.*).
int openLinkedGoods(db::Query &query, const LinkedGoodsFilter &filter);

// Links the prefix to the disease (replace: the prefix has a disease, which this one
// replaces; otherwise an existing link only gets a new edit time). One transaction.
int linkDisease(db::Query &query, const QString &prefix, const QString &code, const QString &name,
                int orgid, bool replace);
// Removes the organisation's link of the prefix.
int unlinkDisease(db::Query &query, const QString &prefix, int orgid);
// The further diseases of a prefix, and the removal of one of them.
int openFurtherDiseases(db::Query &query, const QString &prefix);
int removeFurtherDisease(db::Query &query, const QString &prefix, const QString &code);
// Every link of every organisation, main and further, in one transaction.
int removeAllLinks(db::Query &query);
// Links to diseases whose period has ended or that are invalid or gone from the catalogue;
// each of the three statements runs whatever the others did. 0 when all ran.
int removeEndedLinks(db::Query &query);

} // namespace htsys::stores
