/*
 * Answers the platform's person and service queries from fixed data: two fixture persons, three
 * institutions and a table of canned answers. The handlers that look at the request read only a
 * few members of its input: the certificate numbers, psn_no or the institution filters. The others
 * return the same answer whatever arrives. The constructor installs every handler through guarded
 * under its transaction number. Each handler is a free function, or a lambda holding its own copy
 * of a canned answer.
 */
#include "PersonFixtures.h"

#include <map>

namespace htsys::sim {

using nlohmann::ordered_json;

namespace {

int currentYear()
{
    return std::stoi(localTime("%Y"));
}

// Compares mdtrt_cert_no with each person's identity number, card number and electronic voucher.
// certno is used only when mdtrt_cert_no is empty, and the card identification code is never
// compared. Persons are tried in order, first() before second(); null means neither matched.
const PersonFixtures::Person *findPerson(const ordered_json &data)
{
    const std::string number = text(member(data, "mdtrt_cert_no"));
    const std::string certno = text(member(data, "certno"));
    for (const PersonFixtures::Person *p : {&PersonFixtures::first(), &PersonFixtures::second()}) {
        if ((!number.empty()
             && (number == p->certno || number == p->cardNum || number == p->ecToken))
            || (number.empty() && !certno.empty() && certno == p->certno))
            return p;
    }
    return nullptr;
}

ordered_json queryPerson(const Request &request)
{
    const ordered_json &data = inputNode(request);
    const std::string type = text(member(data, "mdtrt_cert_type"));
    if (type.empty())
        return refusal("就诊凭证类型mdtrt_cert_type不能为空");
    // Type 03 also needs a non-empty card_sn, but its value is never compared with any person.
    if (type == "03" && text(member(data, "card_sn")).empty())
        return refusal("社会保障卡识别码card_sn不能为空");
    const PersonFixtures::Person *person = findPerson(data);
    // The refusal text joins both numbers as they were sent, so when only one was sent the text
    // ends with that one.
    if (!person)
        return refusal("未查询到人员参保信息：" + text(member(data, "mdtrt_cert_no"))
                       + text(member(data, "certno")));
    return PersonFixtures::personAnswer(*person);
}

// Empty when the input node has no psn_no or holds a non-string there.
std::string psnNoOf(const Request &request)
{
    return text(member(inputNode(request), "psn_no"));
}

// This year's two "Q1100" amounts (0.1 and 0.2), one of last year and one of another type.
ordered_json cumulativeAmounts(const Request &request)
{
    // Only the first person has amounts. Any other psn_no, including an empty one, gets an empty
    // cuminfo array, still as a success.
    const std::string psnNo = psnNoOf(request);
    ordered_json list = ordered_json::array();
    if (psnNo == PersonFixtures::first().psnNo) {
        // currentYear is read twice, and lastYear is this year's number minus one, turned back
        // into text.
        const std::string year = std::to_string(currentYear());
        const std::string lastYear = std::to_string(currentYear() - 1);
        list.push_back({{"year", year}, {"cum_type_code", "Q1100"}, {"cum", 0.1}});
        list.push_back({{"year", year}, {"cum_type_code", "Q1100"}, {"cum", 0.2}});
        list.push_back({{"year", lastYear}, {"cum_type_code", "Q1100"}, {"cum", 5}});
        list.push_back({{"year", year}, {"cum_type_code", "C0000"}, {"cum", 7}});
    }
    return accepted({{"cuminfo", list}});
}

ordered_json visits(const Request &request)
{
    // Both visits echo the request's psn_no, so any person number, even an unknown or empty one,
    // gets the same two visits. The second visit has no endtime, dise_codg or setl_id.
    const std::string psnNo = psnNoOf(request);
    return accepted({{"mdtrtinfo",
                      {{{"mdtrt_id", "MD20250301000001"},
                        {"psn_no", psnNo},
                        {"psn_name", "王小明"},
                        {"insutype", "310"},
                        {"begntime", "2025-03-01 09:12:00"},
                        {"endtime", "2025-03-01 09:40:00"},
                        {"med_type", "11"},
                        {"dise_codg", "J06.900"},
                        {"dise_name", "急性上呼吸道感染"},
                        {"setl_id", "ST20250301000001"}},
                       {{"mdtrt_id", "MD20250315000002"},
                        {"psn_no", psnNo},
                        {"psn_name", "王小明"},
                        {"insutype", "310"},
                        {"begntime", "2025-03-15 14:05:00"},
                        {"med_type", "11"},
                        {"dise_name", "高血压"}}}}});
}

ordered_json treatments(const Request &request)
{
    // Three rows are returned for any psn_no, one for each trt_chk_type 1 to 3, with
    // trt_enjymnt_flag 1, 0 and 2. An open end date is the text "null", not a JSON null.
    const std::string psnNo = psnNoOf(request);
    return accepted({{"trtinfo",
                      {{{"psn_no", psnNo},
                        {"trt_chk_type", "1"},
                        {"fund_pay_type", "310100"},
                        {"trt_enjymnt_flag", "1"},
                        {"begndate", "2025-01-01"},
                        {"enddate", "null"},
                        {"trt_chk_rslt", "享受统筹基金待遇"}},
                       {{"psn_no", psnNo},
                        {"trt_chk_type", "2"},
                        {"fund_pay_type", "320100"},
                        {"trt_enjymnt_flag", "0"},
                        {"begndate", "2025-01-01"},
                        {"enddate", "2025-12-31"},
                        {"trt_chk_rslt", "未参加大病保险"}},
                       {{"psn_no", psnNo},
                        {"trt_chk_type", "3"},
                        {"fund_pay_type", "330100"},
                        {"trt_enjymnt_flag", "2"},
                        {"begndate", "2025-01-01"},
                        {"enddate", "2025-06-30"},
                        {"trt_chk_rslt", "待遇暂停"}}}}});
}

// The designated institutions the platform knows: two clinics and a pharmacy.
const ordered_json &institutions()
{
    // Built once, on the first call, and shared by every 1201 answer.
    static const ordered_json list = {{{"fixmedins_code", "H33010500001"},
                                       {"fixmedins_name", "康宁诊所"},
                                       {"uscc", "91330105MA2KN00001"},
                                       {"fixmedins_type", "1"},
                                       {"hosp_lv", "9"}},
                                      {{"fixmedins_code", "H33010600003"},
                                       {"fixmedins_name", "西湖社区卫生服务中心"},
                                       {"uscc", "12330106MB1XH00003"},
                                       {"fixmedins_type", "1"},
                                       {"hosp_lv", "1"}},
                                      {{"fixmedins_code", "P33010500002"},
                                       {"fixmedins_name", "仁和大药房"},
                                       {"uscc", "91330105MA2RH00002"},
                                       {"fixmedins_type", "2"},
                                       {"hosp_lv", "9"}}};
    return list;
}

// 1201: the institutions of the type asked (any type when none is given) whose name
// holds the name asked, and the one of the code asked.
ordered_json queryInstitutions(const Request &request)
{
    // Reads input.medinsinfo straight from the request, not through inputNode. A missing node
    // gives empty filters, and so all three institutions.
    const ordered_json &info = member(request.input(), "medinsinfo");
    const std::string type = text(member(info, "fixmedins_type"));
    const std::string name = text(member(info, "fixmedins_name"));
    const std::string code = text(member(info, "fixmedins_code"));
    ordered_json found = ordered_json::array();
    for (const ordered_json &i : institutions()) {
        // All three filters must hold, and an empty filter matches anything. Type and code compare
        // whole texts, while the name is searched as a byte substring. Example: type 2 alone keeps
        // only the third row; type 1 with a name found in neither clinic keeps none.
        if ((type.empty() || text(i["fixmedins_type"]) == type)
            && (name.empty() || text(i["fixmedins_name"]).find(name) != std::string::npos)
            && (code.empty() || text(i["fixmedins_code"]) == code))
            found.push_back(i);
    }
    return accepted({{"medinsinfo", found}});
}

// Answers that do not depend on the request, by transaction.
const std::map<std::string, ordered_json> &cannedAnswers()
{
    // Each entry is already wrapped by accepted and built once. The constructor copies each one
    // into its own handler.
    static const std::map<std::string, ordered_json> answers = {
        {"5101",
         accepted(
             {{"deptinfo",
               {{{"hosp_dept_codg", "A03"}, {"hosp_dept_name", "内科"}, {"begntime", "2020-01-01"}},
                {{"hosp_dept_codg", "A12"},
                 {"hosp_dept_name", "中医科"},
                 {"begntime", "2020-01-01"}}}}})},
        {"5102", accepted({{"psninfo",
                            {{{"prac_psn_code", "D330105000001"},
                              {"prac_psn_name", "张医生"},
                              {"prac_psn_type", "1"}}}}})},
        {"5202", accepted({{"diseinfo",
                            {{{"diag_type", "1"},
                              {"dise_codg", "J06.900"},
                              {"dise_name", "急性上呼吸道感染"}}}}})},
        {"5203", accepted({{"setlinfo",
                            {{"setl_id", "ST20250301000001"},
                             {"medfee_sumamt", 158.6},
                             {"fund_pay_sumamt", 95.16},
                             {"acct_pay", 40},
                             {"psn_cash_pay", 23.44}}}})},
        {"5204", accepted({{"feedetail",
                            {{{"med_list_codg", "XJ01CAA040A001010104045"},
                              {"medins_list_name", "阿莫西林胶囊"},
                              {"cnt", 2},
                              {"det_item_fee_sumamt", 31.2}}}}})},
        {"5205", accepted({{"feedetail",
                            {{{"med_list_codg", "XC08CAA010A001010100123"},
                              {"medins_list_name", "硝苯地平缓释片"},
                              {"fee_ocur_time", "2025-03-15 14:20:00"}}}}})},
        {"5301", accepted({{"feedetail",
                            {{{"opsp_dise_code", "M03900"},
                              {"opsp_dise_name", "高血压"},
                              {"begndate", "2024-05-01"},
                              {"enddate", "2026-04-30"}}}}})},
        {"5302", accepted({{"psnfixmedin",
                            {{{"fixmedins_code", "H33010500001"},
                              {"fixmedins_name", "康宁诊所"},
                              {"biz_appy_type", "01"},
                              {"begndate", "2025-01-01"}}}}})},
        {"5303", accepted({{"data",
                            {{{"mdtrt_id", "ZY20250110000003"},
                              {"fixmedins_name", "浙江省人民医院"},
                              {"begntime", "2025-01-10 08:00:00"}}}}})},
        {"5304", accepted({{"refmedin",
                            {{{"mdtrt_id", "ZY20250110000003"},
                              {"refl_fixmedins_name", "浙江大学医学院附属第一医院"},
                              {"refl_date", "2025-01-20"}}}}})},
    };
    return answers;
}

} // namespace

const PersonFixtures::Person &PersonFixtures::first()
{
    // Members follow the order of Person: psnNo, name, certno, cardNum, cardSn, ecToken.
    // findPerson compares against this static object's address.
    static const Person p{"33000000000000000001",
                          "王小明",
                          "330102199001011234",
                          "A12345678",
                          "330100D156000005000A1B2C3D4E5F6A",
                          "ec-wxm-000001"};
    return p;
}

const PersonFixtures::Person &PersonFixtures::second()
{
    // Same layout as first(). None of its numbers equals one of the first person's, so findPerson
    // can never match both.
    static const Person p{"33000000000000000002",
                          "李华",
                          "33010219850505002X",
                          "B87654321",
                          "330100D156000005000B1C2D3E4F5A6B",
                          "ec-lh-000002"};
    return p;
}

ordered_json PersonFixtures::personAnswer(const Person &person)
{
    // The person is told apart by psn_no alone, so any Person carrying the first's psnNo gets the
    // first's full answer.
    const bool first = person.psnNo == PersonFixtures::first().psnNo;
    // Absent values appear two ways, as the text "null" in some members and as JSON null (nullptr)
    // in others, and both are kept as written. exp_content is a JSON object serialized into a
    // string.
    ordered_json base
        = {{"psn_no", person.psnNo},
           {"psn_cert_type", "01"},
           {"certno", person.certno},
           {"psn_name", person.name},
           {"gend", first ? "1" : "2"},
           {"naty", first ? "01" : "null"},
           {"brdy", first ? "1990-01-01" : "1985-05-05"},
           {"age", first ? 35.6 : 40.0},
           {"exp_content", first ? "{\"crtYearBalc\":12.5,\"calYearBalc\":300}" : "null"}};
    ordered_json out = {{"baseinfo", base}};
    // Only the first person gets insuinfo and idetinfo; the second's answer has baseinfo alone.
    if (first) {
        out["insuinfo"] = {{{"balc", 1234.56},
                            {"insutype", "310"},
                            {"psn_type", "11"},
                            {"psn_insu_stas", "1"},
                            {"psn_insu_date", "2010-07-01"},
                            {"paus_insu_date", nullptr},
                            {"cvlserv_flag", "0"},
                            {"insuplc_admdvs", "330102"},
                            {"emp_name", "杭州康宁贸易有限公司"}},
                           {{"balc", 0.1},
                            {"insutype", "390"},
                            {"psn_type", "1101"},
                            {"psn_insu_stas", "null"},
                            {"psn_insu_date", "2015-01-01"},
                            {"paus_insu_date", "null"},
                            {"cvlserv_flag", "0"},
                            {"insuplc_admdvs", "330100"},
                            {"emp_name", "null"}}};
        out["idetinfo"] = {{{"psn_idet_type", "2201"},
                            {"psn_type_lv", "1"},
                            {"memo", "低保对象"},
                            {"begntime", "2020-01-01 00:00:00"},
                            {"endtime", "null"}},
                           {{"psn_idet_type", "2301"},
                            {"psn_type_lv", nullptr},
                            {"memo", ""},
                            {"begntime", "2021-06-01 00:00:00"},
                            {"endtime", "2030-12-31 23:59:59"}}};
    }
    return accepted(out);
}

PersonFixtures::PersonFixtures(PlatformSimulator &simulator)
{
    // Wraps each handler with guarded under its transaction number before handing it to the
    // simulator. setHandler replaces any handler already installed for that number.
    auto install = [this, &simulator](const std::string &infno, PlatformSimulator::Handler answer) {
        simulator.setHandler(infno, guarded(infno, std::move(answer)));
    };
    install("1101", queryPerson);
    install("5206", cumulativeAmounts);
    install("5201", visits);
    install("2001", treatments);
    install("1201", queryInstitutions);
    // The lambda copies the map entry's answer, so each canned handler returns its own copy on
    // every call.
    for (const auto &[infno, answer] : cannedAnswers())
        install(infno, [answer = answer](const Request &) { return answer; });
}

} // namespace htsys::sim
