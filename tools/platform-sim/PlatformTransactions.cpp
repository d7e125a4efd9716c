// The platform's services: the path of each transaction number and the node its input is
// read from. This is the platform's side of the protocol, kept apart from the module's own
// table on purpose: a path the module writes wrongly must fail against it.
#include "PlatformSimulator.h"

namespace htsys::sim {

namespace {

// Marks an operation whose input node is left open. transactions() compares this by its
// characters, not by pointer, so "?" becomes an empty optional, while "" stays an empty string
// meaning the transaction takes no input.
constexpr const char *NotFixed = "?"; // the platform reads any input object

// One transaction number inside a service family. The default member initializer lets a two-field
// row such as {"2204", "outpatientFeeListUp"} leave inputNode as NotFixed, so the platform reads
// any input object for it.
struct Operation
{
    const char *infno;
    // Joined straight onto Service::path with no separator. For example,
    // "/fsi/api/catalogdownservice/downCatalog" + "1301" gives ".../downCatalog1301", and the ""
    // family with name "" gives an empty path, which is the platform address itself.
    const char *name;                 // appended to the service path
    const char *inputNode = NotFixed; // "" for a transaction that takes no input
};

// A path prefix shared by a group of operations; each operation's full path is this prefix
// followed by its name.
struct Service
{
    // Either ends in a slash so names become path segments, ends mid-segment for the families
    // named by number, or is empty.
    const char *path;
    // Rows keep their listed order, and transactions() emits them in this same order.
    std::vector<Operation> operations;
};

// Built once on first call as a function-local static, whose initialization C++ runs exactly once
// even when first reached from several threads. The reference stays valid for the life of the
// program.
const std::vector<Service> &services()
{
    // Two transaction numbers can share one path: 1505 and 1812 both end at
    // "/srs/cts-int/api/transBegin/medicine". The path alone therefore cannot name the
    // transaction, and the body's infno must tell them apart. The same operation name under
    // different families, such as "addEvtInfo", still gives distinct paths.
    static const std::vector<Service> table = {
        {"/fsi/api/fsiPsnInfoService/", {{"1101", "queryPsnInfo", "data"}}},
        {"/fsi/api/fsiFixMedInsService/", {{"1201", "queryFixMedIns", "medinsinfo"}}},
        {"/fsi/api/catalogqueryservice/",
         {{"1304", "queryNatyPreparedByPage", "data"},
          {"1312", "queryHilist", "data"},
          {"1316", "queryMedinsHilistMapByPage", "data"},
          {"1317", "queryMedListMapByPage", "data"},
          {"1318", "queryLmtprcByPage", "data"},
          {"1319", "querySelfpayByPage", "data"},
          {"1901", "queryDataDic", "data"}}},
        {"/fsi/api/fsiPsnPriorityInfoService/", {{"2001", "queryPsnPriorityInfo", "data"}}},
        {"/fsi/api/fsiDrugStoreService/",
         {{"2101A", "drugstoreSettleAccountsPreA"},
          {"2102A", "drugstoreSettleAccountsA"},
          {"2103", "drugstoreSettleRevoke", "data"}}},
        {"/fsi/api/outpatientDocInfoService/",
         {{"2201", "outpatientRregistration"},
          {"2202", "outpatientRegistrationCancel"},
          {"2203A", "outpatientMdtrtinfoUpA"},
          {"2204", "outpatientFeeListUp"},
          {"2205", "outpatientFeeListUpCancel"}}},
        {"/fsi/api/outpatientSettleService/",
         {{"2206", "preSettletment"},
          {"2206A", "preSettletmentA"},
          {"2207", "saveSettletment"},
          {"2207A", "saveSettletmentA"},
          {"2208", "cancleSettletment", "data"}}},
        {"/fsi/api/hospFeeDtlService/", {{"2301", "feeDtlUp"}, {"2302", "feeDtlCl"}}},
        {"/fsi/api/hospitalRegisterService/",
         {{"2401", "hospitalRegisterSave"},
          {"2403", "hospitalRegisterEdit"},
          {"2404", "hospitalRegisterCancel"}}},
        {"/fsi/api/iptPsnSpFlagRegService/",
         {{"2406", "addIptPsnSpFlagRegInfo"}, {"2407", "queryIptPsnSpFlagRegInfo"}}},
        {"/fsi/api/hosTransferService/", {{"2501", "apply"}, {"2502", "applyCancel"}}},
        {"/fsi/api/fsiPsnFixedRegEvtService/", {{"2505", "addEvtInfo"}, {"2506", "revokeReg"}}},
        {"/fsi/api/trumChkRegEvtService/", {{"2507", "addEvtInfo"}}},
        {"/fsi/api/reverseService/", {{"2601", "revsMethod", "data"}}},
        {"/fsi/api/riskConService/", {{"3101", "beforeAnalyze"}, {"3102", "courseAnalyze"}}},
        {"/fsi/api/ybSettlementStmtService/",
         {{"3201", "stmtTotal", "data"}, {"3202", "stmtDetail", "data"}}},
        {"/fsi/api/reckoningService/",
         {{"3203", "liquidationApply", "data"}, {"3204", "liquidationApplyRepeal", "data"}}},
        // 3301A is the batch form of 3301, named like the other "A" operations.
        {"/fsi/api/catalogCompService/",
         {{"3301", "catalogCompUp"},
          {"3301A", "catalogCompUpA", "data"},
          {"3302", "deleteCatalogCompAudited", "data"}}},
        {"/fsi/api/department/",
         {{"3401", "saveDepartmentManageInfo", "deptinfo"},
          {"3401A", "saveDepartmentManageBatch", "deptinfo"},
          {"3402", "modifyDepartmentInfo", "deptinfo"},
          {"3403", "pauseDepartmentInfo", "data"}}},
        {"/fsi/api/goodsService/",
         {{"3501", "goodsUpload", "invinfo"},
          {"3502", "goodsUpdate", "invinfo"},
          {"3503", "goodsBuy", "purcinfo"},
          {"3504", "goodsBuyReturn", "purcinfo"},
          {"3505", "goodsSell", "selinfo"},
          {"3506", "goodsSellReturn", "selinfo"},
          {"3507", "goodsInfoDelete", "data"}}},
        {"/fsi/api/medinfoupload/",
         {{"4101A", "setllistinfoupldA", "setlinfo"},
          {"4102", "updateStats", "data"},
          {"4103", "querySetlListInfo", "data"},
          {"4205", "ownPayPatnUpload"},
          {"4206", "ownPayPatnUploadDelete"}}},
        {"/fsi/api/outemergency/",
         {{"4301", "addFixmedinsOtpTrt", "rgstinfo"}, {"4302", "addFixmedinsEmerObhos"}}},
        {"/fsi/api/clncasstbizupload/",
         {{"4501", "clncexamrcdupld", "examinfo"},
          {"4502", "clnctestrcdupld", "labinfo"},
          {"4503", "bctlclterpotrcdupld"},
          {"4504", "sstbrcdrpotrcdupld"},
          {"4505", "palgexamrpotrcdupld"},
          {"4506", "unstructuredrpotrcdupld"}}},
        {"/fsi/api/fixmedinsBldRcdCService/",
         {{"4601", "saveBldRcdC"}, {"4602", "saveNurscareOprtRcdC"}}},
        {"/fsi/api/fsiFixmedinsMedrcdService/", {{"4701", "insertFixmedinsMedrcdInfo", "adminfo"}}},
        {"/fsi/api/fsiIntegratedQueryService/",
         {{"5101", "queryFixmedinsDept", ""},
          {"5102", "queryFixmedinsPracPsn", "data"},
          {"5201", "queryMdtrtInfo", "data"},
          {"5202", "querySetlDiseList", "data"},
          {"5203", "querySetlInfo", "data"},
          {"5204", "queryFeeList", "data"},
          {"5205", "querypsnmedcrcd", "data"},
          {"5206", "queryFixmedinsPracPsnSum", "data"},
          {"5301", "queryPsnOpspReg", "data"},
          {"5302", "query", "data"},
          {"5303", "queryInhospInfo", "data"},
          {"5304", "queryTranferhospRegis", "data"},
          {"9901", "insuredPersonsFaceRecognition"},
          {"9902", "organizationPersonsFaceRecognition"},
          {"9903", "locationCollectionlocal"}}},
        {"/fsi/api/mutualRecognitionResultQueryService/",
         {{"5401", "queryProMutualRecognitionInfo"}, {"5402", "queryRptdetailinfo"}}},
        {"/mbs-opsp/api/hiOpspRegService/", {{"7014", "N7014"}}},
        {"/fsi/api/signInSignOutService/",
         {{"9001", "signIn", "signin"}, {"9002", "signOut", "signout"}}},
        {"/fsi/api/fileupload/",
         {{"9101", "upload", "fsuploadin"}, {"9102", "download", "fsdownloadin"}}},
        {"/srs/cts-int/api/transBegin/",
         {{"1505", "medicine", "data"}, {"1812", "medicine", "data"}}},
        // Families whose operation is the transaction number itself.
        {"/fsi/api/catalogdownservice/downCatalog",
         {{"1301", "1301", "data"},
          {"1302", "1302", "data"},
          {"1303", "1303", "data"},
          {"1305", "1305", "data"},
          {"1306", "1306", "data"},
          {"1307", "1307", "data"},
          {"1308", "1308", "data"},
          {"1309", "1309", "data"},
          {"1310", "1310", "data"},
          {"1311", "1311", "data"},
          {"1313", "1313", "data"},
          {"1314", "1314", "data"},
          {"1315", "1315", "data"}}},
        {"/fsi/api/opsp/",
         {{"7011", "7011", "data"},
          {"7012", "7012", "data"},
          {"7013", "7013", "data"},
          {"7101", "7101"},
          {"7102", "7102"},
          {"7103", "7103"},
          {"7104", "7104"},
          {"7160", "7160"},
          {"7161", "7161"},
          {"7201", "7201"},
          {"7202", "7202"},
          {"7203", "7203"},
          {"7204", "7204"},
          {"7206", "7206"},
          {"7207", "7207"},
          {"7211", "7211"},
          {"7212", "7212"},
          {"7301", "7301"}}},
        // Served at the platform address itself.
        {"",
         {{"2303", ""},
          {"2304", ""},
          {"2305", ""},
          {"2402", ""},
          {"2405", ""},
          {"2503", ""},
          {"2504", ""},
          {"4201", ""},
          {"4201A", ""},
          {"4401", ""},
          {"4402", ""},
          {"6101", ""},
          {"6201", ""},
          {"6202", ""}}},
    };
    // Returned by reference, so callers see the single table without copying it.
    return table;
}

} // namespace

// Flattens the service families into one Transaction row per listed operation. The result is
// computed once and cached in a static, in the order of services().
const std::vector<Transaction> &PlatformSimulator::transactions()
{
    // An immediately invoked lambda lets the static be initialized from a loop; C++ runs that
    // initialization only once.
    static const std::vector<Transaction> rows = [] {
        // Filled by value here and then returned, so the static owns its own strings and no
        // pointer into the table leaks out.
        std::vector<Transaction> out;
        for (const Service &service : services()) {
            for (const Operation &op : service.operations) {
                // Starts with no fixed node, which is the "reads any input object" case. Only the
                // check below narrows it to a named node or to the empty string.
                Transaction row{op.infno, std::string(service.path) + op.name, std::nullopt};
                // Three cases come from one field. "1101" with "data" gives inputNode "data".
                // "5101" with "" gives an engaged optional holding "", meaning no input. "2204",
                // left at NotFixed, stays std::nullopt.
                if (std::string_view(op.inputNode) != NotFixed)
                    row.inputNode = op.inputNode;
                // Moving avoids copying the two freshly built strings and the optional into the
                // vector.
                out.push_back(std::move(row));
            }
        }
        return out;
    }();
    // Every caller shares this one vector; it is const, so no caller can change the platform's
    // paths at run time.
    return rows;
}

} // namespace htsys::sim
