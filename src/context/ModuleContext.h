// The module context: the module-wide values that exp_htsys, the configuration
// loader, the platform client and the screens share. Read and written on the
// user-interface thread only.
#pragma once

#include "Connection.h"
#include "DbSession.h"
#include "ModuleHooks.h"
#include "Query.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

namespace htsys {

class Idb;

// The code and name pair attached to drop-down and radio items.
struct TXMBM
{
    QString Code;
    QString Name;
};

// The operator record of the host, copied into owned texts.
struct UserInfoRecord
{
    int pid = 0;
    QString work_no;
    QString user_name;
    int uid = 0;
    QString dept_name;
    bool edit_enabled = false;
    int orgid = 0;
    int unit_kind = 0;
    bool centralised = false;
    int run_mode = 0;
    QString unit_code;
    QString unit_name;
    QString face_hospital_id;
    QString area_code;
    QString province_area_code;
    QString cross_region_area_code;
};

struct ConnectInfoRecord
{
    QString s1, s2, s3, s4, s5, s6;
    int i1 = 0, i2 = 0;
};

// The current insured person (filled by the person query 1101 or from yb_prn_baseinfo).
// Overwritten field by field; the person query empties the enrolment and identity fields
// when its answer has none, so no earlier person's values stay.
struct TYBGRXX
{
    QString psn_no, psn_cert_type, certno, psn_name, gend, naty, brdy;
    int age = 0;
    QString exp_content; // the platform's extension text (a JSON object)
    double balc = 0;
    QString insutype, psn_type, psn_insu_stas, psn_insu_date, paus_insu_date, cvlserv_flag;
    QString insuplc_admdvs, emp_name;
    // The first identity of the person.
    QString psn_idet_type, psn_type_lv, memo, begntime, endtime;
    // The medical certificate used for the query: cardtype "01" voucher, "02" identity
    // number, "03" card; vircardno its number.
    QString cardtype, vircardno;
    QString mdtrt_cert_type, mdtrt_cert_no, card_sn;
    QString ybkh;                     // insurance card number (not filled by the module)
    long double curYearBalance = 0;   // bnzhye: balance of the current year's account
    long double lastYearsBalance = 0; // lnzhye: balance of the earlier years' account
    // This year's cumulative "Q1100" amount, in ten-thousandths (exact sum of the 5206 entries).
    qint64 cumulativeAmount10k = 0;
};

// The operator record of the platform calls. Of its 31 texts the module writes only the
// 26th, the message id of the latest request; the 1st, 2nd, 6th and 29th are read by the
// settlement reversals and by screens of the upload and console subsystems, and stay empty
// as nothing fills them. The other texts and its three non-text fields are never used.
struct TCZYXX
{
    QString text1;
    QString text2;
    QString text6;
    QString msgid; // text 26
    QString text29;
};

// The settlement returned by a reversal (2103, 2208), overwritten by each successful one.
// Amounts are exact hundredths; the reserved members of the record are left out.
struct TYBJSXX
{
    QString setl_id, mdtrt_id;
    QDateTime setl_time;
    qint64 medfee_sumamt = 0, fulamt_ownpay_amt = 0, overlmt_selfpay = 0, preselfpay_amt = 0;
    qint64 inscp_scp_amt = 0, act_pay_dedc = 0, hifp_pay = 0, pool_prop_selfpay = 0;
    qint64 cvlserv_pay = 0, hifes_pay = 0, hifmi_pay = 0, hifob_pay = 0, maf_pay = 0;
    qint64 oth_pay = 0, fund_pay_sumamt = 0, psn_pay = 0, acct_pay = 0, cash_payamt = 0;
    qint64 yycdfy_amt = 0; // never filled
    qint64 balc = 0, acct_mulaid_pay = 0;
    QString medins_setl_id; // the message id of the reversal
    QString clr_optins;     // at most 6 characters
    QString clr_way, clr_type;
    qint64 zhzflj_amt = 0; // the person's cumulative amount of the year at the reversal
};

struct ModuleContext
{
    // Host call values
    void *Application = nullptr;
    void *Screen = nullptr;
    UserInfoRecord UserInfo;
    ConnectInfoRecord ConnectInfo;
    int PersonId = 0;
    QString WorkNo;
    QString UserName;
    int UnitId = 0;
    QString OperatorName;
    QString FormCaption;
    QString ProcCallPrefix;
    // The database values live in the database layer's session; these name them.
    db::Connection *&MainConnection = dbSession().MainConnection;
    db::Connection *&QueryConnection = dbSession().QueryConnection;
    Idb *&SessionDb = dbSession().SessionDb;
    int &DbKind = dbSession().DbKind;
    bool GridLocalSort = false;
    bool GridTitleButtons = false;
    db::Query *&SharedQuery = dbSession().SharedQuery;

    // Values of the other services
    db::Query *&OptionCache = dbSession().OptionCache;               // rows read by ReadOption
    db::Query *&DisplayOptionCache = dbSession().DisplayOptionCache; // by ReadDisplayOption
    bool &DebugSqlLog = dbSession().DebugSqlLog;
    db::Connection *&SqliteConnection = dbSession().SqliteConnection;
    db::Query *&SqliteQuery = dbSession().SqliteQuery;
    QString InstitutionCode;
    QString UnitName;
    QString InsuranceOperatorName;
    QString PoolingAreaCode, ProvinceAreaCode, CrossRegionAreaCode;
    int ProvincialFlag = 0;
    QString PlatformUrl, VoucherUrl;
    QString InterfaceVersion, ReceiverSysCode, SignType;
    QString PlatformAppKey, PlatformSecret, PlatformKeyJson;
    QString CardType, CertType;
    int UnicodeMode = 0, FaceInterface = 0, FpMode = 0;
    int SignInMode = 0, SystemEnvMode = 0;
    int AreaMode = 1;
    QString CatalogueSchema = QStringLiteral("QTK.");
    int SecondVariantFlag = 0; // 1 once the module has loaded
    QString SignInNo;
    QDateTime SignInTime;
    QString LastResponse, LastErrMsg;
    QString LastMsgId;       // message id of the latest platform request
    QString InsuredAreaCode; // insured area of the latest envelope (insuplc_admdvs)
    int PageRowCount = 0, RecordCount = 0, PageCount = 0;
    int ImportStartLine = 0;
    QString LastImportVersion;
    int NoCatalogueLog = 0;
    int HasMatecodeExt = 0;
    QString TestPlatformUrl;    // temporary test platform address
    QString TestPlatformSecret; // temporary test secret (the test-environment dialog)
    QString ReportDate;         // report parameter RQ (also called ReportDateText)
    QString ReportWarning;      // report parameter "waring" (also called InvoiceWarningText)
    // The other screens' names for the same two values.
    QString &ReportDateText = ReportDate;
    QString &InvoiceWarningText = ReportWarning;
    TYBGRXX InsuredPerson;
    TCZYXX OperatorInfo;
    TYBJSXX SettlementInfo;
    QStringList FieldList, WorkList2, WorkList3, WorkList4;
    db::Query *InsuranceQuery = nullptr;
    db::Query *InsuranceQuery2 = nullptr;
};

// The one module context.
ModuleContext &ctx();

// Runs the load-time start-up once (debug switch, work lists, queries, local store).
void ensureModuleLoaded();
// Frees what the context owns and returns every value to its load-time state (tests).
void resetModuleContext();

// "config.ini", section named by the operator's work number, key "ZH_CN".
QString ReadOperatorImeName();

// The module's shared work query (ctx().SharedQuery), made on first use and bound to the
// main connection. The module's own lookups run on it; a caller's query is never taken
// over, so its rows are not overwritten behind its back.
db::Query &sharedWorkQuery();

// The database kind of a provider name: 1 Access, 2 MySQL, 3 SQL Server, 4 Oracle,
// 7 InterBase, 8 DB2, 9 ASE, 10 PostgreSQL, 11 SQLite, 0 anything else.
int GetDBKind(const QString &providerName);

// The unload handler: 1 attach; 0 detach, which hands the host's objects back, forgets
// the host connections, frees the transport library, closes the local store and
// releases the other libraries.
void DllHandler(int reason);

} // namespace htsys
