#include "transactions/InsuredPerson.h"

#include "Dialogs.h"
#include "ModuleContext.h"
#include "PlatformServices.h"

namespace htsys {

namespace {

// The stored age; a value that cannot be read counts as 1.
int ageOf(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (ok)
        return n;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? int(d) : 1;
}

} // namespace

int LoadInsuredPerson(const QString &PsnNo)
{
    ModuleContext &c = ctx();
    db::Query &q = sharedWorkQuery();
    if (OpenQueryShowError(q, QStringLiteral("select * from yb_prn_baseinfo where psn_no=")
                                  + sqlQuote(PsnNo))
            != 0
        || q.isEmpty()) {
        if (q.isOpen())
            ShowApiMessageBox(QStringLiteral("人员信息获取失败，请先读卡！"),
                              QStringLiteral("tarnsoft"), MB_ICONERROR);
        return -1;
    }
    q.first();
    auto text = [&q](const char *name) { return q.field(QString::fromLatin1(name)).asString(); };
    TYBGRXX &p = c.InsuredPerson;
    p.psn_no = PsnNo;
    p.psn_cert_type = text("psn_cert_type");
    p.certno = text("certno");
    p.psn_name = text("psn_name");
    p.gend = text("gend");
    p.naty = text("naty");
    p.brdy = text("brdy");
    p.age = ageOf(text("age"));
    p.balc = text("balc").toDouble();
    p.psn_type = text("psn_type");
    p.psn_insu_stas = text("psn_insu_stas");
    p.psn_insu_date = text("psn_insu_date");
    p.paus_insu_date = text("paus_insu_date");
    p.cvlserv_flag = text("cvlserv_flag");
    p.insuplc_admdvs = text("insuplc_admdvs");
    p.emp_name = text("emp_name");
    p.psn_idet_type = text("psn_idet_type");
    p.psn_type_lv = text("psn_type_lv");
    p.memo = text("memo");
    p.begntime = text("begntime");
    p.endtime = text("endtime");
    p.cardtype = text("cardtype");
    p.vircardno = text("vircardno");
    p.mdtrt_cert_type = p.cardtype;
    p.mdtrt_cert_no = p.vircardno;
    p.curYearBalance = text("bnzhye").toDouble();
    p.lastYearsBalance = text("lnzhye").toDouble();
    // The card's inner number belongs to a card read only.
    p.card_sn.clear();
    if (p.cardtype == QLatin1String("03"))
        p.card_sn = text("card_sn");
    if (c.ProvincialFlag == 1 && p.insuplc_admdvs.trimmed() == c.ProvinceAreaCode.trimmed())
        c.AreaMode = 2;
    return 0;
}

} // namespace htsys
