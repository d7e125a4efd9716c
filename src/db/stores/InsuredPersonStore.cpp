#include "stores/InsuredPersonStore.h"

#include "Idb.h"

namespace htsys::stores {

namespace {

bool exec(db::Query &query, const QString &sql, const db::BoundValues &values)
{
    return Idb::instance().Exec(query, sql, values) == 0;
}

} // namespace

bool replaceEnrolments(db::Query &query, const QString &psnNo, const QList<EnrolmentRow> &rows)
{
    bool ok = exec(query, QStringLiteral("delete from yb_insuinfo where psn_no=:psn_no"),
                   {{":psn_no", psnNo}});
    const QString insert = QStringLiteral(
        "insert into yb_insuinfo(psn_no,balc,insutype,psn_type,psn_insu_stas,psn_insu_date,"
        "paus_insu_date,cvlserv_flag,insuplc_admdvs,emp_name)values(:psn_no,:balc,:insutype,"
        ":psn_type,:psn_insu_stas,:psn_insu_date,:paus_insu_date,:cvlserv_flag,"
        ":insuplc_admdvs,:emp_name)");
    for (const EnrolmentRow &r : rows) {
        ok = exec(query, insert,
                  {{":psn_no", r.psn_no},
                   {":balc", r.balc},
                   {":insutype", r.insutype},
                   {":psn_type", r.psn_type},
                   {":psn_insu_stas", r.psn_insu_stas},
                   {":psn_insu_date", r.psn_insu_date},
                   {":paus_insu_date", r.paus_insu_date},
                   {":cvlserv_flag", r.cvlserv_flag},
                   {":insuplc_admdvs", r.insuplc_admdvs},
                   {":emp_name", r.emp_name}})
             && ok;
    }
    return ok;
}

bool replaceIdentities(db::Query &query, const QString &psnNo, const QList<IdentityRow> &rows)
{
    bool ok = exec(query, QStringLiteral("delete from yb_idetinfo where psn_no=:psn_no"),
                   {{":psn_no", psnNo}});
    const QString insert = QStringLiteral(
        "insert into yb_idetinfo(psn_no,psn_idet_type,psn_type_lv,memo,begntime,endtime)"
        "values(:psn_no,:psn_idet_type,:psn_type_lv,:memo,:begntime,:endtime)");
    for (const IdentityRow &r : rows) {
        ok = exec(query, insert,
                  {{":psn_no", r.psn_no},
                   {":psn_idet_type", r.psn_idet_type},
                   {":psn_type_lv", r.psn_type_lv},
                   {":memo", r.memo},
                   {":begntime", r.begntime},
                   {":endtime", r.endtime}})
             && ok;
    }
    return ok;
}

bool upsertPerson(db::Query &query, const PersonRow &r)
{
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
    return exec(query, sql,
                {{":psn_no", r.psn_no},
                 {":emp_name", r.emp_name},
                 {":certno", r.certno},
                 {":psn_name", r.psn_name},
                 {":gend", r.gend},
                 {":naty", r.naty},
                 {":brdy", r.brdy},
                 {":insuplc_admdvs", r.insuplc_admdvs},
                 {":bnzhye", r.bnzhye},
                 {":lnzhye", r.lnzhye},
                 {":psn_type_lv", r.psn_type_lv},
                 {":psn_cert_type", r.psn_cert_type},
                 {":card_sn", r.card_sn},
                 {":ybkh", r.ybkh},
                 {":psn_type", r.psn_type},
                 {":cardtype", r.cardtype},
                 {":vircardno", r.vircardno},
                 {":age", r.age},
                 {":balc", r.balc},
                 {":insutype", r.insutype},
                 {":psn_insu_stas", r.psn_insu_stas},
                 {":cvlserv_flag", r.cvlserv_flag},
                 {":psn_idet_type", r.psn_idet_type},
                 {":memo", r.memo}});
}

int openPerson(db::Query &query, const QString &psnNo)
{
    return openShowingError(query,
                            QStringLiteral("select * from yb_prn_baseinfo where psn_no=:psn_no"),
                            statementErrorPrefix(), {{":psn_no", psnNo}});
}

int openEnrolmentsWithTypeNames(db::Query &query, const QString &psnNo)
{
    return openShowingError(
        query,
        QStringLiteral("select a.*,b.dmmc from yb_insuinfo a inner join yb_dmzd_new b on "
                       "b.dmsb=a.insutype and b.dmlb='insutype' and b.state=1 "
                       "where a.psn_no=:psn_no"),
        statementErrorPrefix(), {{":psn_no", psnNo}});
}

} // namespace htsys::stores
