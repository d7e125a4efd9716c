/*
 * Stores what the person query returns in three host tables and reads them back: yb_prn_baseinfo
 * for the person, yb_insuinfo for the enrolments and yb_idetinfo for the identities.
 * replaceEnrolments and replaceIdentities turn their rows into one binding list per row. They hand
 * these lists to replacePersonRows, which deletes the person's old rows and inserts the new ones
 * inside one transaction. upsertPerson writes the person's row with a single MySQL insert that
 * updates the row when it already exists. The reads go through openShowingError, which takes
 * statementErrorPrefix as its error prefix.
 */
#include "stores/InsuredPersonStore.h"

#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::stores {

namespace {

// Turns Idb's 0-or-error result into true on success.
bool exec(db::Query &query, const QString &sql, const db::Bindings &values)
{
    return Idb::instance().Exec(query, sql, values) == 0;
}

} // namespace

bool replacePersonRows(db::Query &query, const QString &table, const QString &psnNo,
                       const QString &insert, const QList<db::Bindings> &rows)
{
    Idb &db = Idb::instance();
    // When the lambda returns false the transaction is rolled back; only an InTransaction result
    // of 0 yields true.
    return db.InTransaction(query, [&] {
        // The table name is formatted into the text because a name cannot be bound; only psn_no is
        // bound. The delete runs even when rows is empty, which leaves the person with no rows in
        // that table.
        if (execByKey(query, QStringLiteral("delete from %1 where psn_no=:psn_no").arg(table),
                      {{":psn_no", boundText(psnNo)}})
            != 0)
            return false;
        // Every insert reuses the same statement text with its own bindings. The first failure
        // returns false, so no later row is inserted.
        for (const db::Bindings &values : rows)
            if (db.Exec(query, insert, values) != 0)
                return false;
        return true;
    }) == 0;
}

bool replaceEnrolments(db::Query &query, const QString &psnNo, const QList<EnrolmentRow> &rows)
{
    QList<db::Bindings> values;
    // Fields that may arrive as "null" go through boundNullable and all other fields through
    // boundText. Each row's psn_no comes from the row itself.
    for (const EnrolmentRow &r : rows)
        values.append({{":psn_no", boundText(r.psn_no)},
                       {":balc", boundText(r.balc)},
                       {":insutype", boundText(r.insutype)},
                       {":psn_type", boundText(r.psn_type)},
                       {":psn_insu_stas", boundNullable(r.psn_insu_stas)},
                       {":psn_insu_date", boundNullable(r.psn_insu_date)},
                       {":paus_insu_date", boundNullable(r.paus_insu_date)},
                       {":cvlserv_flag", boundText(r.cvlserv_flag)},
                       {":insuplc_admdvs", boundText(r.insuplc_admdvs)},
                       {":emp_name", boundNullable(r.emp_name)}});
    // The placeholders in this insert must match, one by one, the binding names built above.
    return replacePersonRows(
        query, QStringLiteral("yb_insuinfo"), psnNo,
        QStringLiteral(
            "insert into yb_insuinfo(psn_no,balc,insutype,psn_type,psn_insu_stas,psn_insu_date,"
            "paus_insu_date,cvlserv_flag,insuplc_admdvs,emp_name)values(:psn_no,:balc,:insutype,"
            ":psn_type,:psn_insu_stas,:psn_insu_date,:paus_insu_date,:cvlserv_flag,"
            ":insuplc_admdvs,:emp_name)"),
        values);
}

bool replaceIdentities(db::Query &query, const QString &psnNo, const QList<IdentityRow> &rows)
{
    QList<db::Bindings> values;
    // Same conversion as for enrolments: the nullable fields are psn_type_lv, memo and endtime.
    for (const IdentityRow &r : rows)
        values.append({{":psn_no", boundText(r.psn_no)},
                       {":psn_idet_type", boundText(r.psn_idet_type)},
                       {":psn_type_lv", boundNullable(r.psn_type_lv)},
                       {":memo", boundNullable(r.memo)},
                       {":begntime", boundText(r.begntime)},
                       {":endtime", boundNullable(r.endtime)}});
    return replacePersonRows(
        query, QStringLiteral("yb_idetinfo"), psnNo,
        QStringLiteral("insert into yb_idetinfo(psn_no,psn_idet_type,psn_type_lv,memo,begntime,"
                       "endtime)values(:psn_no,:psn_idet_type,:psn_type_lv,:memo,:begntime,"
                       ":endtime)"),
        values);
}

bool upsertPerson(db::Query &query, const PersonRow &r)
{
    // "on duplicate key update" is MySQL syntax. It fires on a collision with any unique key of
    // yb_prn_baseinfo.
    const QString sql = QStringLiteral(
        "insert into yb_prn_baseinfo(psn_no,emp_name,certno,psn_name,gend,naty,brdy,"
        "insuplc_admdvs,bnzhye,lnzhye,psn_type_lv,psn_cert_type,card_sn,ybkh,psn_type,cardtype,"
        "vircardno,age,balc,insutype,psn_insu_stas,cvlserv_flag,psn_idet_type,memo) "
        "values(:psn_no,:emp_name,:certno,:psn_name,:gend,:naty,:brdy,:insuplc_admdvs,:bnzhye,"
        ":lnzhye,:psn_type_lv,:psn_cert_type,:card_sn,:ybkh,:psn_type,:cardtype,:vircardno,:age,"
        ":balc,:insutype,:psn_insu_stas,:cvlserv_flag,:psn_idet_type,:memo) "
        "on duplicate key update age=values(age),bnzhye=values(bnzhye),lnzhye=values(lnzhye),"
        "emp_name=values(emp_name),insuplc_admdvs=values(insuplc_admdvs),"
        "psn_insu_stas=values(psn_insu_stas),cvlserv_flag=values(cvlserv_flag),"
        "psn_idet_type=values(psn_idet_type),balc=values(balc),insutype=values(insutype),"
        "psn_type_lv=values(psn_type_lv),psn_cert_type=values(psn_cert_type),"
        "card_sn=values(card_sn),ybkh=values(ybkh),psn_type=values(psn_type),"
        "vircardno=values(vircardno),cardtype=values(cardtype)");
    // Only age is bound as a number. The amounts bnzhye, lnzhye and balc stay decimal text, like
    // every other field.
    return exec(query, sql,
                {{":psn_no", boundText(r.psn_no)},
                 {":emp_name", boundText(r.emp_name)},
                 {":certno", boundText(r.certno)},
                 {":psn_name", boundText(r.psn_name)},
                 {":gend", boundText(r.gend)},
                 {":naty", boundText(r.naty)},
                 {":brdy", boundText(r.brdy)},
                 {":insuplc_admdvs", boundText(r.insuplc_admdvs)},
                 {":bnzhye", boundText(r.bnzhye)},
                 {":lnzhye", boundText(r.lnzhye)},
                 {":psn_type_lv", boundText(r.psn_type_lv)},
                 {":psn_cert_type", boundText(r.psn_cert_type)},
                 {":card_sn", boundText(r.card_sn)},
                 {":ybkh", boundText(r.ybkh)},
                 {":psn_type", boundText(r.psn_type)},
                 {":cardtype", boundText(r.cardtype)},
                 {":vircardno", boundText(r.vircardno)},
                 {":age", r.age},
                 {":balc", boundText(r.balc)},
                 {":insutype", boundText(r.insutype)},
                 {":psn_insu_stas", boundText(r.psn_insu_stas)},
                 {":cvlserv_flag", boundText(r.cvlserv_flag)},
                 {":psn_idet_type", boundText(r.psn_idet_type)},
                 {":memo", boundText(r.memo)}});
}

int openPerson(db::Query &query, const QString &psnNo)
{
    // A failed select is shown with the shared statement prefix; a missing person leaves the query
    // open and empty.
    return openShowingError(query,
                            QStringLiteral("select * from yb_prn_baseinfo where psn_no=:psn_no"),
                            statementErrorPrefix(), {{":psn_no", boundText(psnNo)}});
}

int openEnrolmentsWithTypeNames(db::Query &query, const QString &psnNo)
{
    // Because of the inner join, an enrolment whose dictionary row has a state other than 1 is
    // also left out. An insurance type listed twice under dmlb 'insutype' returns its enrolment
    // twice.
    return openShowingError(
        query,
        QStringLiteral("select a.*,b.dmmc from yb_insuinfo a inner join yb_dmzd_new b on "
                       "b.dmsb=a.insutype and b.dmlb='insutype' and b.state=1 "
                       "where a.psn_no=:psn_no"),
        statementErrorPrefix(), {{":psn_no", boundText(psnNo)}});
}

} // namespace htsys::stores
