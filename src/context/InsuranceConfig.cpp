/*
 * Reads the organisation's insurance settings for an operator's work number from the host tables
 * into the module context. LoadInsuranceConfig finds the operator's unit through UnitStore on the
 * shared work query and checks that the unit row has its required columns. It gathers every value
 * into a LoadedConfig and only then writes them to ctx(), so a failure before that point changes
 * none of the configured values. The binary digits of isyb, built by IntToBinaryString, decide
 * whether the pooling, provincial and cross-region area codes are cleared or read. Platform
 * columns are read only while the context has no platform address.
 */
#include "InsuranceConfig.h"

#include "Dialogs.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "Settings.h"
#include "stores/UnitStore.h"

#include <nlohmann/json.hpp>

namespace htsys {

// Reverses by UTF-16 code unit.
QString ReverseString(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (auto it = text.crbegin(); it != text.crend(); ++it)
        out.append(*it);
    return out;
}

// Collects remainders least significant first, then reverses: 6 gives "0", "1", "1", that is
// "011", returned as "110"; 0 and 1 give "0" and "1".
QString IntToBinaryString(int value)
{
    QString s;
    while (value >= 2) {
        s += QString::number(value % 2);
        value /= 2;
    }
    s += QString::number(value);
    return ReverseString(s);
}

namespace {

// A position past the end or a non-digit reads as 0, so a short digit string behaves as if padded
// with zeros.
int digitAt(const QString &digits, int i)
{
    if (i >= digits.size() || !digits.at(i).isDigit())
        return 0;
    return digits.at(i).digitValue();
}

// Everything the load assigns, gathered first so a failure part way leaves the
// context untouched.
struct LoadedConfig
{
    QString institutionCode, unitName, operatorName;
    bool poolingSet = false;
    QString poolingAreaCode, provinceAreaCode, crossRegionAreaCode;
    bool clearPooling = false, setProvince = false, setCross = false;
    int provincialFlag = 0;
    QString appKey, secret, keyJson, cardType;
    QString platformUrl, voucherUrl, interfaceVersion, receiverSysCode, signType, certType;
    int unicodeMode = 0, faceInterface = 0, fpMode = 0;
};

// Columns without which the unit's row configures nothing. The others may be missing
// from an older host table and then read as an empty text or 0.
const char *const RequiredColumns[] = {"note", "isyb", "uname", "tcbm", "skey", "secret"};

// Names the first required column the row lacks, in a box and the day log; true when
// none is missing.
bool requireColumns(const db::Query &q, bool withPlatformAddress)
{
    QStringList required;
    for (const char *n : RequiredColumns)
        required << QString::fromLatin1(n);
    // yburl is required only when the platform address will be read from this row.
    if (withPlatformAddress)
        required << QStringLiteral("yburl");
    for (const QString &name : std::as_const(required)) {
        if (q.hasField(name))
            continue;
        const QString text = QStringLiteral("读取医保配置失败，缺少字段：tr_unit.") + name;
        WriteTradeLog(text, QStringLiteral("new"));
        ShowApiMessageBox(text, messageCaption(), MB_ICONWARNING);
        return false;
    }
    return true;
}

} // namespace

int LoadInsuranceConfig(const QString &workNo)
{
    ModuleContext &c = ctx();
    // The insurance query is rebound to the main connection on every call, even when the early
    // return below follows.
    if (c.InsuranceQuery)
        c.InsuranceQuery->setConnection(c.MainConnection);
    // A known institution code means the settings are already loaded; nothing is read again.
    if (!c.InstitutionCode.isEmpty())
        return 0;
    db::Query &q = sharedWorkQuery();

    LoadedConfig cfg;
    int unitId = 0;
    db::UnitStore units(q);
    if (units.openOperator(workNo) != 0)
        return -1;
    // Without an operator row unitId stays 0 and the operator name empty.
    if (!q.isEmpty()) {
        unitId = q.field(QStringLiteral("uid")).asInteger();
        cfg.operatorName = q.field(QStringLiteral("pname")).asString();
    }
    if (units.openUnitWithOrganisation(unitId) != 0)
        return -1;
    // Without a unit row the institution code and unit name are emptied and 0 is returned; the
    // operator name is set only when the operator was found.
    if (q.isEmpty()) {
        c.InstitutionCode.clear();
        c.UnitName.clear();
        if (!cfg.operatorName.isEmpty())
            c.InsuranceOperatorName = cfg.operatorName;
        return 0;
    }
    // An address already in the context is kept, and then none of the platform columns is read.
    const bool readPlatform = c.PlatformUrl.trimmed().isEmpty();
    if (!requireColumns(q, readPlatform))
        return -1;

    auto text = [&q](const char *name) {
        const QString column = QString::fromLatin1(name);
        return q.hasField(column) ? q.field(column).asString() : QString();
    };
    auto integer = [&q](const char *name) {
        const QString column = QString::fromLatin1(name);
        return q.hasField(column) ? q.field(column).asInteger() : 0;
    };
    cfg.institutionCode = text("note");
    QString digits = IntToBinaryString(integer("isyb"));
    // Padding goes on the right: isyb 2 gives "10", then "100"; isyb 6 gives "110". Digit 0 is the
    // most significant bit that was written.
    while (digits.size() < 3)
        digits += QLatin1Char('0');
    const QString uname = text("uname");
    const QString orgname = text("orgname");
    // Example: uname "A" with orgname "B" gives "BA"; equal names give uname once.
    cfg.unitName = uname == orgname ? uname : orgname + uname;
    // Only a non-blank tcbm is taken; otherwise the context keeps its earlier pooling code unless
    // it is cleared below.
    if (!text("tcbm").trimmed().isEmpty()) {
        cfg.poolingSet = true;
        cfg.poolingAreaCode = text("tcbm");
    }
    cfg.appKey = text("skey");
    cfg.secret = text("secret");
    // ordered_json keeps key before secret, so the dump reads {"key":"k","secret":"s"}.
    nlohmann::ordered_json key;
    key["key"] = cfg.appKey.toStdString();
    key["secret"] = cfg.secret.toStdString();
    cfg.keyJson = QString::fromStdString(key.dump());
    cfg.provincialFlag = digitAt(digits, 1);
    // With isyb 6 ("110") pooling is kept, the provincial code is read from tcbm_sheng and no
    // cross-region code is read; with isyb 0 ("000") the pooling code is cleared.
    cfg.clearPooling = digitAt(digits, 0) == 0;
    if (cfg.provincialFlag == 1) {
        cfg.setProvince = true;
        cfg.provinceAreaCode = text("tcbm_sheng");
    }
    if (digitAt(digits, 2) == 1) {
        cfg.setCross = true;
        cfg.crossRegionAreaCode = text("tcbm_yd");
    }
    cfg.cardType = text("card_type");

    if (readPlatform) {
        cfg.platformUrl = text("yburl");
        cfg.voucherUrl = text("dzpzurl");
        cfg.interfaceVersion = text("infver");
        cfg.receiverSysCode = text("recer_sys_code");
        cfg.signType = text("signtype");
        cfg.unicodeMode = integer("unicode");
        cfg.certType = text("cert_type");
        cfg.faceInterface = integer("face_inter");
        cfg.fpMode = integer("fp_fs");
    }

    // Everything was read: publish it.
    c.InsuranceOperatorName = cfg.operatorName;
    c.InstitutionCode = cfg.institutionCode;
    c.UnitName = cfg.unitName;
    if (cfg.poolingSet)
        c.PoolingAreaCode = cfg.poolingAreaCode;
    c.PlatformAppKey = cfg.appKey;
    c.PlatformSecret = cfg.secret;
    c.PlatformKeyJson = cfg.keyJson;
    c.ProvincialFlag = cfg.provincialFlag;
    // Clearing follows the assignment above, so a zero first digit wins over a non-blank tcbm.
    if (cfg.clearPooling)
        c.PoolingAreaCode.clear();
    if (cfg.setProvince)
        c.ProvinceAreaCode = cfg.provinceAreaCode;
    if (cfg.setCross)
        c.CrossRegionAreaCode = cfg.crossRegionAreaCode;
    c.CardType = cfg.cardType;
    if (readPlatform) {
        c.PlatformUrl = cfg.platformUrl;
        c.VoucherUrl = cfg.voucherUrl;
        c.InterfaceVersion = cfg.interfaceVersion;
        c.ReceiverSysCode = cfg.receiverSysCode;
        c.SignType = cfg.signType;
        c.UnicodeMode = cfg.unicodeMode;
        c.CertType = cfg.certType;
        c.FaceInterface = cfg.faceInterface;
        // The sign-in and environment modes come from new_yb.ini, not tr_unit, and only together
        // with the platform columns.
        c.SignInMode = ReadIniInteger(QStringLiteral("isshengyb"), QStringLiteral("qdlx"),
                                      QStringLiteral("new_yb.ini"));
        c.SystemEnvMode = ReadIniInteger(QStringLiteral("new_yb"), QStringLiteral("xthj"),
                                         QStringLiteral("new_yb.ini"));
        c.FpMode = cfg.fpMode;
    }
    // These defaults apply whether the values were read now or kept from before.
    if (c.InterfaceVersion.trimmed().isEmpty())
        c.InterfaceVersion = QStringLiteral("V1.0");
    if (c.ReceiverSysCode.trimmed().isEmpty())
        c.ReceiverSysCode = QStringLiteral("FSI_LOCAL");
    if (c.SignType.trimmed().isEmpty())
        c.SignType = QStringLiteral("SM3");
    // The values are already published when this warning returns -1; with InstitutionCode set, a
    // later call returns 0 at the early check.
    if (c.PlatformUrl.trimmed().isEmpty() && !c.InstitutionCode.isEmpty()) {
        ShowApiMessageBox(QStringLiteral("请点【医保】【系统配置】设置医保服务器地址！"),
                          messageCaption(), MB_ICONWARNING);
        return -1;
    }
    return 0;
}

} // namespace htsys
