/*
 * Holds the rules of every platform transaction in one static table, built on first use from the
 * rows written in definedRows. Each row sets its number and path, and chained setters change only
 * the rules that differ from TransactionRule's defaults. The Table constructor then marks the
 * booking transactions and indexes the rows by number. It also keeps a (number, path) list in
 * table order. Every lookup (findTransaction, transactionRule, GetTransactionUrl,
 * transactionPathRows) reads that one table and never changes it.
 */
#include "TransactionTable.h"

#include <QHash>

namespace htsys {

namespace {

// A row as the table below writes it: the number, its path and the rules that differ from
// the defaults.
struct Row : TransactionRule
{
    // The path is the service and the operation joined with nothing between them. A row built from
    // platformAddress with an empty operation therefore has an empty path. Row adds no data
    // members, so storing it as a TransactionRule in definedRows' list loses nothing.
    Row(const char *number, const char *service, const char *operation)
    {
        infNo = QString::fromLatin1(number);
        path = QString::fromLatin1(service) + QString::fromLatin1(operation);
    }
    // The catalogue queries: large replies, kept out of the local log.
    Row &catalogue()
    {
        // Both rules are set together, so every catalogue row gets the same reply logging and no
        // local log.
        dayLogReply = ReplyLogRule::UnlessNoCatalogueLog;
        localLog = false;
        return *this;
    }
    // The integrated queries: their replies are logged only in the test environment.
    Row &integratedQuery()
    {
        // Only the reply log rule changes; the local log keeps its default.
        dayLogReply = ReplyLogRule::TestEnvironmentOnly;
        return *this;
    }
    Row &node(const char *name)
    {
        // Names the input node of the request; rows without node() keep the default from
        // TransactionRule.
        inputNode = QString::fromLatin1(name);
        return *this;
    }
    // Shorthand for the plain checked gate; rows that need another sign-in behaviour call gate()
    // with it.
    Row &gated() { return gate(SignInGate::Checked); }
    Row &gate(SignInGate value)
    {
        // The field has to be named through TransactionRule because the member function gate hides
        // it inside Row; the same holds for area below.
        TransactionRule::gate = value;
        return *this;
    }
    Row &pooling() { return area(AreaRule::PoolingArea); }
    Row &area(AreaRule value)
    {
        TransactionRule::area = value;
        return *this;
    }
};

// Lets each table entry read as a call followed by its setters, the setters acting on the returned
// temporary.
Row row(const char *number, const char *service, const char *operation)
{
    return Row(number, service, operation);
}

// The platform's services; a row's path is its service followed by the operation.
const char platformAddress[] = "";
// Each service ends with "/", so an operation follows directly. For example, row "1101" gets the
// path "/fsi/api/fsiPsnInfoService/queryPsnInfo".
const char psnInfo[] = "/fsi/api/fsiPsnInfoService/";
const char fixMedIns[] = "/fsi/api/fsiFixMedInsService/";
const char catalogQuery[] = "/fsi/api/catalogqueryservice/";
const char psnPriority[] = "/fsi/api/fsiPsnPriorityInfoService/";
const char drugStore[] = "/fsi/api/fsiDrugStoreService/";
const char outpatientDoc[] = "/fsi/api/outpatientDocInfoService/";
const char outpatientSettle[] = "/fsi/api/outpatientSettleService/";
const char hospFeeDtl[] = "/fsi/api/hospFeeDtlService/";
const char hospitalRegister[] = "/fsi/api/hospitalRegisterService/";
const char iptPsnSpFlag[] = "/fsi/api/iptPsnSpFlagRegService/";
const char hosTransfer[] = "/fsi/api/hosTransferService/";
const char psnFixedReg[] = "/fsi/api/fsiPsnFixedRegEvtService/";
const char trumChkReg[] = "/fsi/api/trumChkRegEvtService/";
const char reversal[] = "/fsi/api/reverseService/";
const char riskCon[] = "/fsi/api/riskConService/";
const char settlementStmt[] = "/fsi/api/ybSettlementStmtService/";
const char reckoning[] = "/fsi/api/reckoningService/";
const char catalogComp[] = "/fsi/api/catalogCompService/";
const char department[] = "/fsi/api/department/";
const char goods[] = "/fsi/api/goodsService/";
const char medinfoUpload[] = "/fsi/api/medinfoupload/";
const char outEmergency[] = "/fsi/api/outemergency/";
const char clinicUpload[] = "/fsi/api/clncasstbizupload/";
const char bldRcd[] = "/fsi/api/fixmedinsBldRcdCService/";
const char medrcd[] = "/fsi/api/fsiFixmedinsMedrcdService/";
const char integratedQueries[] = "/fsi/api/fsiIntegratedQueryService/";
const char mutualRecognition[] = "/fsi/api/mutualRecognitionResultQueryService/";
const char hiOpspReg[] = "/mbs-opsp/api/hiOpspRegService/";
const char signInOut[] = "/fsi/api/signInSignOutService/";
const char fileTransfer[] = "/fsi/api/fileupload/";
const char provincial[] = "/srs/cts-int/api/transBegin/";
const char catalogDownload[] = "/fsi/api/catalogdownservice/";
const char opsp[] = "/fsi/api/opsp/";

// Short names that keep the table rows on one line each.
constexpr SignInGate Resend = SignInGate::SignInAndResend;
constexpr SignInGate Rerun = SignInGate::SignInAndRerun;
constexpr SignInGate SignIn = SignInGate::IsSignIn;
using A = AreaRule;

// Protocol data: each path is written exactly as the platform expects it, spelling included.
// clang-format off
QList<TransactionRule> definedRows()
{
    // The order here is the order of transactionTable and transactionPathRows. Rules not set on a
    // row keep TransactionRule's defaults: a row with no setters, such as "2201", has only a
    // number and a path. Two rows may share a path and differ in another rule, as "1505" and
    // "1812" do in area.
    return {
        row("1101", psnInfo, "queryPsnInfo").node("data").gate(Rerun),
        row("1201", fixMedIns, "queryFixMedIns").node("medinsinfo").gated().pooling(),
        row("1301", catalogDownload, "downCatalog1301").catalogue().node("data").gated().pooling(),
        row("1302", catalogDownload, "downCatalog1302").catalogue().node("data").gated().pooling(),
        row("1303", catalogDownload, "downCatalog1303").catalogue().node("data").gated().pooling(),
        row("1304", catalogQuery, "queryNatyPreparedByPage").catalogue().node("data").gated(),
        row("1305", catalogDownload, "downCatalog1305").catalogue().node("data").gated().pooling(),
        row("1306", catalogDownload, "downCatalog1306").catalogue().node("data").gated().pooling(),
        row("1307", catalogDownload, "downCatalog1307").catalogue().node("data").gated().pooling(),
        row("1308", catalogDownload, "downCatalog1308").catalogue().node("data").gated().pooling(),
        row("1309", catalogDownload, "downCatalog1309").catalogue().node("data").gated().pooling(),
        row("1310", catalogDownload, "downCatalog1310").catalogue().node("data").gated().pooling(),
        row("1311", catalogDownload, "downCatalog1311").catalogue().node("data").gated().pooling(),
        row("1312", catalogQuery, "queryHilist").catalogue().node("data").gated(),
        row("1313", catalogDownload, "downCatalog1313").catalogue().node("data").gated().pooling(),
        row("1314", catalogDownload, "downCatalog1314").catalogue().node("data").gated().pooling(),
        row("1315", catalogDownload, "downCatalog1315").catalogue().node("data").gated().pooling(),
        row("1316", catalogQuery, "queryMedinsHilistMapByPage").catalogue().node("data").gated(),
        row("1317", catalogQuery, "queryMedListMapByPage").catalogue().node("data").gated(),
        row("1318", catalogQuery, "queryLmtprcByPage").catalogue().node("data").gated(),
        row("1319", catalogQuery, "querySelfpayByPage").catalogue().node("data").gated(),
        row("1901", catalogQuery, "queryDataDic").node("data").gated(),
        row("2001", psnPriority, "queryPsnPriorityInfo").node("data").gated(),
        row("2101A", drugStore, "drugstoreSettleAccountsPreA"),
        row("2102A", drugStore, "drugstoreSettleAccountsA"),
        row("2103", drugStore, "drugstoreSettleRevoke").node("data").gated(),
        row("2201", outpatientDoc, "outpatientRregistration"),
        row("2202", outpatientDoc, "outpatientRegistrationCancel"),
        row("2203A", outpatientDoc, "outpatientMdtrtinfoUpA"),
        row("2204", outpatientDoc, "outpatientFeeListUp"),
        row("2205", outpatientDoc, "outpatientFeeListUpCancel"),
        row("2206", outpatientSettle, "preSettletment"),
        row("2206A", outpatientSettle, "preSettletmentA"),
        row("2207", outpatientSettle, "saveSettletment"),
        row("2207A", outpatientSettle, "saveSettletmentA"),
        row("2208", outpatientSettle, "cancleSettletment").node("data").gated(),
        row("2301", hospFeeDtl, "feeDtlUp"),
        row("2302", hospFeeDtl, "feeDtlCl"),
        row("2303", platformAddress, ""),
        row("2304", platformAddress, ""),
        row("2305", platformAddress, ""),
        row("2401", hospitalRegister, "hospitalRegisterSave"),
        row("2402", platformAddress, ""),
        row("2403", hospitalRegister, "hospitalRegisterEdit"),
        row("2404", hospitalRegister, "hospitalRegisterCancel"),
        row("2405", platformAddress, ""),
        row("2406", iptPsnSpFlag, "addIptPsnSpFlagRegInfo"),
        row("2407", iptPsnSpFlag, "queryIptPsnSpFlagRegInfo"),
        row("2501", hosTransfer, "apply"),
        row("2502", hosTransfer, "applyCancel"),
        row("2503", platformAddress, ""),
        row("2504", platformAddress, ""),
        row("2505", psnFixedReg, "addEvtInfo"),
        row("2506", psnFixedReg, "revokeReg"),
        row("2507", trumChkReg, "addEvtInfo"),
        row("2601", reversal, "revsMethod").node("data").gated().area(A::CentralReceiver),
        row("3101", riskCon, "beforeAnalyze"),
        row("3102", riskCon, "courseAnalyze"),
        row("3201", settlementStmt, "stmtTotal").node("data").gated().pooling(),
        row("3202", settlementStmt, "stmtDetail").node("data").gated(),
        row("3203", reckoning, "liquidationApply").node("data").gated(),
        row("3204", reckoning, "liquidationApplyRepeal").node("data").gated(),
        row("3301", catalogComp, "catalogCompUp"),
        // Not among the platform's published rows; the catalogue-match upload sends it.
        row("3301A", catalogComp, "catalogCompUpA").node("data").gated(),
        row("3302", catalogComp, "deleteCatalogCompAudited").node("data").gated(),
        row("3401", department, "saveDepartmentManageInfo").node("deptinfo").gated(),
        row("3401A", department, "saveDepartmentManageBatch").node("deptinfo").gated(),
        row("3402", department, "modifyDepartmentInfo").node("deptinfo").gated(),
        row("3403", department, "pauseDepartmentInfo").node("data").gated(),
        row("3501", goods, "goodsUpload").node("invinfo").gate(Resend),
        row("3502", goods, "goodsUpdate").node("invinfo").gate(Resend),
        row("3503", goods, "goodsBuy").node("purcinfo").gate(Resend),
        row("3504", goods, "goodsBuyReturn").node("purcinfo").gate(Resend),
        row("3505", goods, "goodsSell").node("selinfo").gate(Resend),
        row("3506", goods, "goodsSellReturn").node("selinfo").gate(Resend),
        row("3507", goods, "goodsInfoDelete").node("data").gate(Resend),
        row("4101A", medinfoUpload, "setllistinfoupldA").node("setlinfo").gated(),
        row("4102", medinfoUpload, "updateStats").node("data").gated(),
        row("4103", medinfoUpload, "querySetlListInfo").node("data").gated(),
        row("4201", platformAddress, ""),
        row("4201A", platformAddress, ""),
        row("4205", medinfoUpload, "ownPayPatnUpload"),
        row("4206", medinfoUpload, "ownPayPatnUploadDelete"),
        row("4301", outEmergency, "addFixmedinsOtpTrt").gate(Resend),
        row("4302", outEmergency, "addFixmedinsEmerObhos"),
        row("4401", platformAddress, ""),
        row("4402", platformAddress, ""),
        row("4501", clinicUpload, "clncexamrcdupld").gated(),
        row("4502", clinicUpload, "clnctestrcdupld").gated(),
        row("4503", clinicUpload, "bctlclterpotrcdupld"),
        row("4504", clinicUpload, "sstbrcdrpotrcdupld"),
        row("4505", clinicUpload, "palgexamrpotrcdupld"),
        row("4506", clinicUpload, "unstructuredrpotrcdupld"),
        row("4601", bldRcd, "saveBldRcdC"),
        row("4602", bldRcd, "saveNurscareOprtRcdC"),
        row("4701", medrcd, "insertFixmedinsMedrcdInfo").node("adminfo").gated(),
        row("5101", integratedQueries, "queryFixmedinsDept").gate(Resend),
        row("5102", integratedQueries, "queryFixmedinsPracPsn").node("data").gate(Resend),
        row("5201", integratedQueries, "queryMdtrtInfo").integratedQuery().node("data").gated(),
        row("5202", integratedQueries, "querySetlDiseList").integratedQuery().node("data").gated(),
        row("5203", integratedQueries, "querySetlInfo").integratedQuery().node("data").gated(),
        row("5204", integratedQueries, "queryFeeList").integratedQuery().node("data").gated(),
        row("5205", integratedQueries, "querypsnmedcrcd").integratedQuery().node("data").gated(),
        row("5206", integratedQueries, "queryFixmedinsPracPsnSum").node("data").gated(),
        row("5301", integratedQueries, "queryPsnOpspReg").node("data").gated(),
        row("5302", integratedQueries, "query").node("data").gated(),
        row("5303", integratedQueries, "queryInhospInfo").node("data").gated(),
        row("5304", integratedQueries, "queryTranferhospRegis").node("data").gated(),
        row("5401", mutualRecognition, "queryProMutualRecognitionInfo"),
        row("5402", mutualRecognition, "queryRptdetailinfo"),
        row("6101", platformAddress, ""),
        row("6201", platformAddress, ""),
        row("6202", platformAddress, ""),
        row("7011", opsp, "7011").node("data").gated(),
        row("7012", opsp, "7012").node("data").gated(),
        row("7013", opsp, "7013").node("data").gated(),
        row("7014", hiOpspReg, "N7014"),
        row("7101", opsp, "7101"),
        row("7102", opsp, "7102"),
        row("7103", opsp, "7103"),
        row("7104", opsp, "7104"),
        row("7160", opsp, "7160"),
        row("7161", opsp, "7161"),
        row("7201", opsp, "7201"),
        row("7202", opsp, "7202"),
        row("7203", opsp, "7203"),
        row("7204", opsp, "7204"),
        row("7206", opsp, "7206"),
        row("7207", opsp, "7207"),
        row("7211", opsp, "7211"),
        row("7212", opsp, "7212"),
        row("7301", opsp, "7301"),
        row("9001", signInOut, "signIn").node("signin").gate(SignIn).pooling(),
        row("9002", signInOut, "signOut").node("signout").pooling(),
        row("9101", fileTransfer, "upload").node("fsuploadin").gated().pooling(),
        row("9102", fileTransfer, "download").node("fsdownloadin").gated(),
        row("9901", integratedQueries, "insuredPersonsFaceRecognition"),
        row("9902", integratedQueries, "organizationPersonsFaceRecognition"),
        row("9903", integratedQueries, "locationCollectionlocal"),
        row("1505", provincial, "medicine").node("data").gated().area(A::ProvincialService),
        row("1812", provincial, "medicine").node("data").gated().area(A::ProvincialCrossRegion),
    };
}
// clang-format on

struct Table
{
    // The member initialiser runs before the constructor body, so the body below always works on
    // the full row list.
    QList<TransactionRule> rows = definedRows();
    // The position in rows of each transaction number, matched case-sensitively as QHash compares
    // the whole QString.
    QHash<QString, qsizetype> index;
    // Kept as its own list so transactionPathRows can return a reference without building anything
    // per call.
    QList<QPair<QString, QString>> paths;

    Table()
    {
        // The transactions that book something at the platform; queries and sign-in do not.
        static const char *const bookings[]
            = {"3501",  "3502", "3503", "3504", "3505", "3506",  "3507", "3301A", "3302", "3401",
               "3401A", "3402", "3403", "4301", "4501", "4502",  "4701", "7011",  "7012", "7013",
               "2103",  "2208", "2601", "3203", "3204", "4101A", "4102", "1505"};
        // The || keeps a row that is already marked a booking. A number in the list without a row
        // changes nothing, and a row with a number not in the list keeps its default.
        for (TransactionRule &r : rows)
            for (const char *number : bookings)
                r.books = r.books || r.infNo == QLatin1String(number);
        // QHash::insert replaces an existing key, so a number written twice would be found at its
        // last row, while paths would list both.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            index.insert(rows.at(i).infNo, i);
            paths.append({rows.at(i).infNo, rows.at(i).path});
        }
    }
};

const Table &table()
{
    // A function-local static: it is built once, on the first call from any function here, and its
    // initialisation is thread-safe under C++11.
    static const Table t;
    return t;
}

} // namespace

const QList<TransactionRule> &transactionTable()
{
    // The reference stays valid for the life of the program, since the table is never rebuilt.
    return table().rows;
}

const TransactionRule *findTransaction(const QString &infNo)
{
    const Table &t = table();
    const auto it = t.index.constFind(infNo);
    // The pointer points into the static row list, so callers may keep it; an unknown number gives
    // nullptr.
    return it == t.index.constEnd() ? nullptr : &t.rows.at(*it);
}

const TransactionRule &transactionRule(const QString &infNo)
{
    // Unknown numbers get a default-constructed rule instead of null, so callers can read rules
    // without checking.
    static const TransactionRule defaults;
    const TransactionRule *found = findTransaction(infNo);
    return found ? *found : defaults;
}

QString GetTransactionUrl(const QString &infNo, const QString &baseUrl)
{
    const TransactionRule *found = findTransaction(infNo);
    // A row with an empty path gives baseUrl itself, while an unknown number gives an empty
    // string. That empty string lets a caller tell a missing row from a bare address.
    return found ? baseUrl + found->path : QString();
}

const QList<QPair<QString, QString>> &transactionPathRows()
{
    // Pairs in table order, empty paths included.
    return table().paths;
}

} // namespace htsys
