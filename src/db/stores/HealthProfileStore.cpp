/*
 * Reads and writes the host's health profiles in tr_health, the phrase categories and phrases in
 * dict_bingli and dict_binglidetail, and the data elements in dict_elemenitem, always through Idb
 * with bound values. saveHealthProfile first opens the member's profile to choose between an
 * update and an insert; only the insert also reads the member's card number. addPhrase inserts a
 * phrase and then numbers its order in one transaction. Timestamps come from the database's own
 * clock, through a function name chosen for the current dialect.
 */
#include "stores/HealthProfileStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "stores/BoundText.h"

#include <QRegularExpression>

namespace htsys::stores {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QString now()
{
    // Spliced into the statement text rather than bound, so the database's clock stamps the row;
    // getdate() on SQL Server, now() on every other dialect.
    return currentDialect() == db::Dialect::SqlServer ? s("getdate()") : s("now()");
}

} // namespace

QString healthMeasure(const QString &text)
{
    // Accepts one to six whole digits, then an optional dot and any decimals. For example " 170. "
    // trims to "170.", matches, is not zero, and loses its dot to give "170"; "0.0", "abc" and
    // "1234567" all give "0".
    static const QRegularExpression number(QStringLiteral("^\\d{1,6}(\\.\\d*)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch() || trimmed.toDouble() == 0)
        return s("0");
    return trimmed.endsWith(QLatin1Char('.')) ? trimmed.chopped(1) : trimmed;
}

const QStringList &healthHistoryColumns()
{
    // Index i of profile.histories is bound to column i; a shorter list leaves the rest as the
    // empty string QList::value gives.
    static const QStringList columns{s("JBS"), s("CRS"), s("YFJZS"), s("SSS"), s("SXS"), s("GMS"),
                                     s("GRS"), s("HYS"), s("YJS"),   s("JZS"), s("XBS"), s("JWS")};
    return columns;
}

int openHealthProfile(db::Query &query, int memberId)
{
    // The key goes as text: binglihao may be a text column holding card numbers of other
    // files, which a number would match as 0.
    return Idb::instance().Open(query, s("select * from tr_health where binglihao=:key"),
                                {{s(":key"), QString::number(memberId)}});
}

int saveHealthProfile(db::Query &query, int memberId, int orgid, const HealthProfile &profile)
{
    Idb &db = Idb::instance();
    // The lookup decides update or insert. A failed lookup returns before anything is written, and
    // the query is closed so it can carry the write.
    if (openHealthProfile(query, memberId) != 0)
        return -1;
    const bool stored = !query.isEmpty();
    query.close();
    // Both branches share these bindings; the insert appends :orgid and :cardno. The key is bound
    // as text, as in openHealthProfile.
    db::Bindings values{{s(":key"), QString::number(memberId)},
                        {s(":abo"), boundText(profile.abo)},
                        {s(":rh"), boundText(profile.rh)},
                        {s(":sg"), healthMeasure(profile.height)},
                        {s(":tz"), healthMeasure(profile.weight)}};
    QStringList columns, placeholders, assignments;
    for (int i = 0; i < healthHistoryColumns().size(); ++i) {
        // For i = 2 this gives column YFJZS, placeholder :h2 and assignment "YFJZS=:h2".
        const QString name = QStringLiteral(":h%1").arg(i);
        columns << healthHistoryColumns().at(i);
        placeholders << name;
        assignments << healthHistoryColumns().at(i) + QLatin1Char('=') + name;
        values.append({name, boundText(profile.histories.value(i))});
    }
    // The update leaves orgid, cardno and CREATEDATE as they were stored.
    if (stored)
        return db.Exec(query,
                       s("update tr_health set ABO=:abo,RH=:rh,") + assignments.join(',')
                           + s(",SG=:sg,TZ=:tz,EDITDATE=") + now() + s(" where binglihao=:key"),
                       values);
    // The row's cardno is the member's card number, by which the record editor finds the same
    // row (the member id when the member has none).
    if (db.Open(query, s("select min(cardno) as cardno from tr_member where id=:key"),
                {{s(":key"), memberId}})
        != 0)
        return -1;
    const QString cardNo = query.isEmpty() ? QString() : query.field(s("cardno")).asString();
    query.close();
    values.append({s(":orgid"), orgid});
    // A blank or all-space card number falls back to the member id, so member 42 without a card
    // gets cardno "42".
    values.append(
        {s(":cardno"), cardNo.trimmed().isEmpty() ? QString::number(memberId) : cardNo.trimmed()});
    // A new row gets the same now() for CREATEDATE and EDITDATE.
    return db.Exec(query,
                   s("insert into tr_health(orgid,binglihao,cardno,ABO,RH,") + columns.join(',')
                       + s(",SG,TZ,CREATEDATE,EDITDATE)values(:orgid,:key,:cardno,:abo,:rh,")
                       + placeholders.join(',') + s(",:sg,:tz,") + now() + QLatin1Char(',') + now()
                       + QLatin1Char(')'),
                   values);
}

int openPhrases(db::Query &query, int kind)
{
    return Idb::instance().Open(query, s("select * from dict_binglidetail where bz=:kind"),
                                {{s(":kind"), kind}});
}

// Only the first row's id is taken when several categories share bz; categoryId is 0 when found is
// false.
int findPhraseCategory(db::Query &query, int kind, bool &found, int &categoryId)
{
    if (Idb::instance().Open(query, s("select * from dict_bingli where bz=:kind"),
                             {{s(":kind"), kind}})
        != 0)
        return -1;
    found = !query.isEmpty();
    categoryId = found ? query.field(s("id")).asInteger() : 0;
    return 0;
}

int addPhraseCategory(db::Query &query, int orgid, int kind, const QString &name, int &categoryId)
{
    // The id of the row found again is the one the insert reports.
    const int result = Idb::instance().Exec(
        query,
        s("insert into dict_bingli(`orgid`,`bz`,`code`,`note`,`upcode`,`grade`,`memo`,`lb`)"
          "values(:orgid,:kind,0,:name,'',0,'',0) "
          "on duplicate key update note=values(note),id=last_insert_id(id)"),
        {{s(":orgid"), orgid}, {s(":kind"), kind}, {s(":name"), boundText(name)}});
    // On a failed statement categoryId is 0 and the error code is passed on.
    categoryId = result == 0 ? query.lastInsertId().toInt() : 0;
    return result;
}

int addPhrase(db::Query &query, int categoryId, int kind, const QString &text)
{
    Idb &db = Idb::instance();
    // The phrase is first stored with order -1000, then renumbered to its own row id, so it sorts
    // after every earlier phrase. Both steps run in one transaction: a failed update undoes the
    // insert.
    return db.InTransaction(query, [&] {
        if (db.Exec(
                query,
                s("insert into `dict_binglidetail`(`id`,`bz`,`code`,`lsh`,`note`,`lb`,"
                  "`state`)values(:category,:kind,0,-1000,:note,0,1)"),
                {{s(":category"), categoryId}, {s(":kind"), kind}, {s(":note"), boundText(text)}})
            != 0)
            return false;
        // Read before the update reuses the query.
        const QVariant row = query.lastInsertId();
        return db.Exec(query, s("update dict_binglidetail set lsh=:row where _id=:row"),
                       {{s(":row"), row}})
               == 0;
    });
}

int openDataElement(db::Query &query, const QString &placeholder)
{
    // Matched exactly, braces included.
    return Idb::instance().Open(query, s("select * from dict_elemenitem where ElementName=:name"),
                                {{s(":name"), boundText(placeholder)}});
}

} // namespace htsys::stores
