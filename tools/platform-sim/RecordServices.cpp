/*
 * Checks and records what an institution files besides settlements: departments, reports, medical
 * records, chronic-disease filings and the provincial cross-region requests. The constructor
 * installs every handler through a local helper that runs the answer with the shared State's mutex
 * held, so each answer sees and changes the state alone. Most handlers only check members and
 * answer accepted or a refusal. 3401 and 3401A append department codes, 7011 stores material bytes
 * under an FN number, 7012 records a filing that must name a stored material, and 7013 revokes
 * such a filing. The accessors copy from the same State under the same mutex.
 */
#include "RecordServices.h"

#include <map>
#include <mutex>

namespace htsys::sim {

using nlohmann::ordered_json;

// Captured by shared pointer in every installed handler, so the data outlives the RecordServices
// object.
struct RecordServices::State
{
    std::mutex mutex;
    std::map<std::string, std::vector<int>> materials; // file_no -> bytes
    std::vector<Filing> filings;
    std::vector<std::string> departments;
    unsigned long long counter = 0;

    // FN and SN numbers share one counter: a first upload gets "FN1" and the filing after it
    // "SN2".
    std::string next(const char *prefix) { return prefix + std::to_string(++counter); }
};

namespace {

// Empty when every member of the object is a text (the platform reads them as texts).
std::string nonTextMember(const ordered_json &node, const char *nodeName)
{
    // A non-object is refused and every member must be a JSON string, so numbers and nulls are
    // refused; an empty object passes.
    if (!node.is_object())
        return std::string("入参") + nodeName + "应为对象";
    for (const auto &[name, value] : node.items())
        if (!value.is_string())
            return std::string(nodeName) + "." + name + "应为字符串";
    return {};
}

std::string notArray(const ordered_json &input, std::initializer_list<const char *> names)
{
    // Names the first listed member that is not an array.
    for (const char *name : names)
        if (!member(input, name).is_array())
            return std::string("入参") + name + "应为数组";
    return {};
}

std::string checkDepartment(const ordered_json &dept)
{
    // The string check runs first, so missingText sees only text members.
    std::string fault = nonTextMember(dept, "deptinfo");
    if (fault.empty())
        fault
            = missingText(dept, "deptinfo",
                          {"hosp_dept_codg", "hosp_dept_name", "caty", "begntime", "poolarea_no"});
    return fault;
}

// The envelope's insured area of the provincial services.
std::string notProvincial(const Request &request)
{
    // Provincial services accept only the insured area 330000 from the envelope.
    const std::string area = text(member(request.json, "insuplc_admdvs"));
    return area == "330000" ? std::string()
                            : "省级跨区服务的参保地insuplc_admdvs应为330000：" + area;
}

} // namespace

RecordServices::RecordServices(PlatformSimulator &simulator)
    : state(std::make_shared<State>())
{
    const std::shared_ptr<State> s = state;
    // Every handler: the queued refusal first, then the platform's own checks.
    auto install
        = [this, &simulator, s](const char *infno,
                                std::function<ordered_json(State &, const Request &)> answer) {
              // The mutex is held for the whole answer, so a handler's checks and its update of
              // State happen together.
              simulator.setHandler(infno, guarded(infno, [s, answer](const Request &request) {
                                       std::lock_guard lock(s->mutex);
                                       return answer(*s, request);
                                   }));
          };

    // 3401 and 3402 are validated the same way, but only 3401 records the department code.
    for (const char *infno : {"3401", "3402"}) {
        install(infno, [single = std::string(infno)](State &st, const Request &r) {
            const ordered_json &dept = inputNode(r, "deptinfo");
            if (const std::string fault = checkDepartment(dept); !fault.empty())
                return refusal(fault);
            if (single == "3401")
                st.departments.push_back(text(member(dept, "hosp_dept_codg")));
            return accepted();
        });
    }
    install("3401A", [](State &st, const Request &r) {
        const ordered_json &batch = inputNode(r, "deptinfo");
        if (!batch.is_array() || batch.empty())
            return refusal("入参deptinfo应为非空数组");
        // Every item is validated before any is stored, so a batch with one bad department leaves
        // departments unchanged.
        if (batch.size() > MaxDepartmentBatch)
            return refusal("批量上传科室每次不能超过100条");
        for (const ordered_json &dept : batch)
            if (const std::string fault = checkDepartment(dept); !fault.empty())
                return refusal(fault);
        for (const ordered_json &dept : batch)
            st.departments.push_back(text(member(dept, "hosp_dept_codg")));
        return accepted();
    });
    // Only checked; nothing is recorded.
    install("3403", [](State &, const Request &r) {
        const ordered_json &data = inputNode(r);
        if (const std::string fault
            = missingText(data, "data", {"hosp_dept_codg", "hosp_dept_name", "begntime"});
            !fault.empty())
            return refusal(fault);
        return accepted();
    });

    install("4301", [](State &, const Request &r) {
        const ordered_json &input = r.input();
        // rgstinfo needs mdtrt_sn, and after that caseinfo, diseinfo and rxinfo must all be
        // arrays.
        std::string fault = missingText(member(input, "rgstinfo"), "rgstinfo", {"mdtrt_sn"});
        if (fault.empty())
            fault = notArray(input, {"caseinfo", "diseinfo", "rxinfo"});
        return fault.empty() ? accepted() : refusal(fault);
    });
    install("4501", [](State &, const Request &r) {
        const ordered_json &input = r.input();
        // Same scheme as 4502: examinfo must hold only texts including mdtrt_sn and rpotc_no, then
        // the detail members must be arrays.
        std::string fault = nonTextMember(member(input, "examinfo"), "examinfo");
        if (fault.empty())
            fault = missingText(member(input, "examinfo"), "examinfo", {"mdtrt_sn", "rpotc_no"});
        if (fault.empty())
            fault = notArray(input, {"iteminfo", "sampleinfo", "imageinfo"});
        return fault.empty() ? accepted() : refusal(fault);
    });
    install("4502", [](State &, const Request &r) {
        const ordered_json &input = r.input();
        std::string fault = nonTextMember(member(input, "labinfo"), "labinfo");
        if (fault.empty())
            fault = missingText(member(input, "labinfo"), "labinfo", {"mdtrt_sn", "rpotc_no"});
        if (fault.empty())
            fault = notArray(input, {"iteminfo", "sampleinfo"});
        return fault.empty() ? accepted() : refusal(fault);
    });
    install("4701", [](State &, const Request &r) {
        const ordered_json &adminfo = inputNode(r, "adminfo");
        std::string fault = nonTextMember(adminfo, "adminfo");
        if (fault.empty())
            fault = missingText(adminfo, "adminfo", {"mdtrt_sn"});
        return fault.empty() ? accepted() : refusal(fault);
    });

    install("7011", [](State &st, const Request &r) {
        const ordered_json &data = inputNode(r);
        if (const std::string fault = missingText(data, "data", {"filename", "fixmedins_code"});
            !fault.empty())
            return refusal(fault);
        // The institution code in data must equal the envelope's.
        if (text(member(data, "fixmedins_code")) != text(member(r.json, "fixmedins_code")))
            return refusal("材料的定点医药机构编号与报文不符");
        const ordered_json &in = member(data, "in");
        if (!in.is_array() || in.empty())
            return refusal("文件内容in不能为空");
        std::vector<int> bytes;
        bytes.reserve(in.size());
        // Bytes are kept as the signed integers sent, without conversion to char.
        for (const ordered_json &b : in) {
            if (!b.is_number_integer() || b.get<long long>() < -128 || b.get<long long>() > 127)
                return refusal("文件内容in应为-128至127的整数");
            bytes.push_back(b.get<int>());
        }
        // The number is taken only after every check passes, so a refused upload uses none.
        const std::string fileNo = st.next("FN");
        st.materials[fileNo] = std::move(bytes);
        return accepted(
            {{"data", {{"file_no", fileNo}, {"filename", text(member(data, "filename"))}}}});
    });
    install("7012", [](State &st, const Request &r) {
        const ordered_json &data = inputNode(r);
        // Every listed member must be a JSON string; the narrower set after it is then checked
        // with missingText.
        for (const char *name :
             {"psn_no", "insutype", "opsp_dise_code", "opsp_dise_name", "tel", "addr",
              "insu_optins", "ide_fixmedins_no", "ide_fixmedins_name", "hosp_ide_date",
              "diag_dr_codg", "diag_dr_name", "begndate", "enddate", "file_no"})
            if (!member(data, name).is_string())
                return refusal(std::string("data.") + name + "缺少");
        if (const std::string fault = missingText(
                data, "data",
                {"psn_no", "insutype", "opsp_dise_code", "begndate", "enddate", "file_no"});
            !fault.empty())
            return refusal(fault);
        Filing f;
        f.psnNo = text(member(data, "psn_no"));
        f.insutype = text(member(data, "insutype"));
        f.diseaseCode = text(member(data, "opsp_dise_code"));
        f.fileNo = text(member(data, "file_no"));
        f.begndate = text(member(data, "begndate"));
        f.enddate = text(member(data, "enddate"));
        // file_no must name a material stored by 7011 in this same state.
        if (!st.materials.count(f.fileNo))
            return refusal("备案材料文件号不存在：" + f.fileNo);
        // Dates are compared as text; an end date equal to the start date is refused.
        if (f.enddate <= f.begndate)
            return refusal("备案结束日期必须晚于开始日期");
        f.serial = st.next("SN");
        st.filings.push_back(f);
        return accepted({{"result", {{"trt_dcla_detl_sn", f.serial}}}});
    });
    install("7013", [](State &st, const Request &r) {
        const ordered_json &data = inputNode(r);
        if (const std::string fault
            = missingText(data, "data", {"psn_no", "trt_dcla_detl_sn", "memo"});
            !fault.empty())
            return refusal(fault);
        const std::string serial = text(member(data, "trt_dcla_detl_sn"));
        // Searches the filings by serial. The person must match, and a revoked filing stays in the
        // list with its flag set, so a second revocation is refused.
        for (Filing &f : st.filings) {
            if (f.serial != serial)
                continue;
            if (f.psnNo != text(member(data, "psn_no")))
                return refusal("申报流水号" + serial + "不属于人员" + text(member(data, "psn_no")));
            if (f.revoked)
                return refusal("备案已撤销：" + serial);
            f.revoked = true;
            return accepted();
        }
        return refusal("未找到备案信息：" + serial);
    });

    install("1505", [](State &, const Request &r) {
        if (const std::string fault = notProvincial(r); !fault.empty())
            return refusal(fault);
        const ordered_json &data = inputNode(r);
        if (!data.is_array())
            return refusal("入参data应为数组");
        ordered_json results = ordered_json::array();
        // Echoes each setl_id with result "0" without looking anything up.
        for (const ordered_json &record : data)
            results.push_back({{"setl_id", text(member(record, "setl_id"))}, {"stmt_rslt", "0"}});
        return accepted({{"data", results}});
    });
    install("1812", [](State &, const Request &r) {
        if (const std::string fault = notProvincial(r); !fault.empty())
            return refusal(fault);
        const ordered_json &data = inputNode(r);
        // Once these members are strings, the same fixed one-record answer is returned whatever
        // their values.
        for (const char *name : {"locldataver", "fixmedinsno", "begndate", "enddate"})
            if (!member(data, name).is_string())
                return refusal(std::string("data.") + name + "缺少");
        return accepted({{"data",
                          {{{"setl_id", "YD20250301000001"},
                            {"psn_name", "赵敏"},
                            {"medfee_sumamt", "86.50"},
                            {"insuplc_admdvs", "330200"}}}}});
    });
}

std::vector<int> RecordServices::material(const std::string &fileNo) const
{
    std::lock_guard lock(state->mutex);
    const auto it = state->materials.find(fileNo);
    return it == state->materials.end() ? std::vector<int>() : it->second;
}

std::vector<RecordServices::Filing> RecordServices::filings() const
{
    std::lock_guard lock(state->mutex);
    return state->filings;
}

std::vector<std::string> RecordServices::departments() const
{
    std::lock_guard lock(state->mutex);
    return state->departments;
}

} // namespace htsys::sim
