/*
 * Builds every tr_member statement from one list, memberFileColumns(), whose positions are the
 * editors' column numbers. Because of that, the selects, the insert, the update and the
 * memberupdate call all number their values the same way. Reads go through Idb's Open and writes
 * through Exec, and each function returns what Idb gives. Insert and update use :v<position>
 * placeholders and quote column names for the dialect. The procedure call binds its 37 values as
 * :s0 to :s36. Each function reads the dialect from currentDialect() at call time, except
 * memberUpdateStatement, which is handed one.
 */
#include "stores/MemberStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "stores/BoundText.h"

namespace htsys::stores {

namespace {

// Turns a UTF-8 literal into a QString, so the statement texts can be written as plain literals.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The columns of a file the editors show and an update writes: all but the card number,
// the reserve columns they do not show, the dates and state of the file and the host's own.
const QList<int> &updatedColumns()
{
    // Built once. The list is positions 1 to 13, 15, 18, 19, 21, 24 to 35 and 41, which is
    // 13+4+12+1 = 30 columns. Left out are cardno, purpose, goods, goods2, reg_date, end_date,
    // state, positions 36 to 40 and id.
    static const QList<int> columns = [] {
        QList<int> c;
        for (int i = 1; i <= 13; ++i)
            c << i;
        c << MemberPurpose2 << 18 << 19 << MemberCardClass;
        for (int i = 24; i <= 35; ++i)
            c << i;
        c << MemberAgeUnit;
        return c;
    }();
    return columns;
}

// Follows memberFileColumns in order, so field i of the result is column position i. Only postcode
// is trimmed on the right and aliased back to its own name, which drops its padding.
QString selectList()
{
    QStringList list;
    for (const QString &column : memberFileColumns())
        list << (column == QLatin1String("postcode") ? s("rtrim(a.postcode) postcode")
                                                     : QStringLiteral("a.") + column);
    return list.join(QLatin1Char(','));
}

// One placeholder per column position, e.g. :v13 for the age; insert and update share the naming.
QString placeholder(int i)
{
    return QStringLiteral(":v%1").arg(i);
}

} // namespace

// 43 names, positions 0 to 42; the MemberColumn values index into this list.
const QStringList &memberFileColumns()
{
    static const QStringList columns{
        s("cardno"),    s("uname"),    s("sex"),       s("birthday"), s("profession"), s("address"),
        s("postcode"),  s("certif"),   s("certif_no"), s("phone"),    s("mobile"),     s("members"),
        s("ybcard"),    s("sr"),       s("purpose"),   s("purpose2"), s("goods"),      s("goods2"),
        s("sensitive"), s("spelcode"), s("reg_date"),  s("lever"),    s("end_date"),   s("state"),
        s("dwname"),    s("mzdm"),     s("gjdm"),      s("hyzk"),     s("gzdwdz"),     s("gzddyb"),
        s("brhkdz"),    s("lxdhlbdm"), s("lxrxm"),     s("lxryhzgx"), s("lxrdz"),      s("kh"),
        s("last_date"), s("last_man"), s("hander"),    s("company"),  s("adrflag"),    s("ageunit"),
        s("id")};
    return columns;
}

int openMemberByCard(db::Query &query, const QString &cardNo)
{
    return Idb::instance().Open(
        query, s("select ") + selectList() + s(" from tr_member a where a.cardno=:card"),
        {{s(":card"), boundText(cardNo)}});
}

int openMemberById(db::Query &query, int memberId, int orgid)
{
    return Idb::instance().Open(query,
                                s("select ") + selectList()
                                    + s(" from tr_member a where a.id=:id and a.orgid=:orgid"),
                                {{s(":id"), memberId}, {s(":orgid"), orgid}});
}

// With SQL Server a blank or spaces-only prefix becomes "exec", giving "exec memberupdate
// :s0,...,:s36". Otherwise the result is "call memberupdate(:s0,...,:s36)".
QString memberUpdateStatement(db::Dialect dialect, const QString &procCallPrefix)
{
    QStringList values;
    for (int i = 0; i < MemberUpdateSlots; ++i)
        values << QStringLiteral(":s%1").arg(i);
    // A procedure call stays text: its form is the database's own.
    if (dialect == db::Dialect::SqlServer) {
        const QString prefix
            = procCallPrefix.trimmed().isEmpty() ? s("exec") : procCallPrefix.trimmed();
        return prefix + s(" memberupdate ") + values.join(QLatin1Char(','));
    }
    return s("call memberupdate(") + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Missing values past the end of values are bound as empty texts, so the call always carries 37
// parameters. It uses Open because the procedure answers with a row.
int callMemberUpdate(db::Query &query, const QStringList &values, const QString &procCallPrefix)
{
    db::Bindings bound;
    for (int i = 0; i < MemberUpdateSlots; ++i)
        bound.append({QStringLiteral(":s%1").arg(i), boundText(values.value(i))});
    return Idb::instance().Open(query, memberUpdateStatement(currentDialect(), procCallPrefix),
                                bound);
}

int insertMember(db::Query &query, const QVector<QString> &values, int orgid, int &newId)
{
    const db::Dialect dialect = currentDialect();
    QStringList columns, placeholders;
    db::Bindings bound;
    // Stops before MemberId, so positions 0 to 41 are written and the database gives the id; an
    // empty value is bound as null.
    for (int i = 0; i < MemberId; ++i) {
        columns << db::quoteIdentifier(memberFileColumns().at(i), dialect);
        placeholders << placeholder(i);
        const QString value = values.value(i);
        bound.append({placeholder(i), value.isEmpty() ? QVariant() : QVariant(value)});
    }
    // orgid is not in memberFileColumns, so it is added after the file's columns.
    columns << db::quoteIdentifier(s("orgid"), dialect);
    placeholders << s(":orgid");
    bound.append({s(":orgid"), orgid});
    const int result
        = Idb::instance().Exec(query,
                               s("insert into tr_member(") + columns.join(',') + s(")values(")
                                   + placeholders.join(',') + QLatin1Char(')'),
                               bound);
    // The new id is read only after a successful insert; on failure newId is 0.
    newId = result == 0 ? query.lastInsertId().toInt() : 0;
    return result;
}

int updateMember(db::Query &query, int memberId, const QVector<QString> &values, bool withCardNo)
{
    const db::Dialect dialect = currentDialect();
    QStringList assignments;
    db::Bindings bound;
    QList<int> columns = updatedColumns();
    // The prepend changes the local copy, so cardno becomes the first assignment without touching
    // the shared list.
    if (withCardNo)
        columns.prepend(MemberCardNo);
    for (const int i : columns) {
        assignments << db::quoteIdentifier(memberFileColumns().at(i), dialect) + QLatin1Char('=')
                           + placeholder(i);
        const QString value = values.value(i);
        // Only the age, position 13, turns null when blank, including spaces only. Every other
        // column goes through boundText.
        bound.append({placeholder(i),
                      i == MemberAge && value.trimmed().isEmpty() ? QVariant() : boundText(value)});
    }
    bound.append({s(":id"), memberId});
    return Idb::instance().Exec(
        query, s("update tr_member set ") + assignments.join(',') + s(" where id=:id"), bound);
}

// Ordered by id so that repeated look-ups list duplicates in the same order.
int openMembersByInsuredNumber(db::Query &query, int orgid, const QString &number)
{
    return Idb::instance().Open(query,
                                s("select id,cardno,uname,members,certif_no from tr_member "
                                  "where orgid=:orgid and members=:number order by id"),
                                {{s(":orgid"), orgid}, {s(":number"), boundText(number)}});
}

int openMembersByCertificate(db::Query &query, int orgid, const QString &number)
{
    return Idb::instance().Open(query,
                                s("select id,cardno,uname,members,certif_no from tr_member "
                                  "where orgid=:orgid and certif_no=:number order by id"),
                                {{s(":orgid"), orgid}, {s(":number"), boundText(number)}});
}

// Opened, not executed, because the procedure returns rows. The dialect decides between exec and
// call.
int openCardClassProcedure(db::Query &query)
{
    return Idb::instance().Open(query, currentDialect() == db::Dialect::SqlServer
                                           ? s("exec CardClassQRY")
                                           : s("call CardClassQRY()"));
}

int openCardClasses(db::Query &query, int orgid)
{
    // Rows with orgid 0 are shared by every organisation and come along with the organisation's
    // own.
    return Idb::instance().Open(query,
                                s("select * from qv_cardclass where (orgid=:orgid or orgid=0) "
                                  "order by card_type"),
                                {{s(":orgid"), orgid}});
}

int openMemberCodeLists(db::Query &query)
{
    // Six code lists come back in one result; the caller tells them apart by dmlb.
    return Idb::instance().Open(query, s("select * from yb_dmzd_new where dmlb in('mrg_stas',"
                                         "'nat_regn_code','naty','patn_cert_type','patn_rlts',"
                                         "'prfs')"));
}

int pickNationality(db::Query &query, const QString &text)
{
    // The operator's text is bound as a contains pattern, and LikeEscape is appended right after
    // the like condition.
    const QString sql = s("select dmsb as id,dmmc as mc from yb_dmzd_new "
                          "where dmlb='nat_regn_code' and dmmc like :name")
                        + LikeEscape;
    return ShowQueryPicker(query, sql, {{s(":name"), boundText(containsPattern(text))}});
}

} // namespace htsys::stores
