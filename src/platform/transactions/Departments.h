// The organisation's departments registered with the platform: one department (3401), a
// batch (3401A), a change (3402) and a pause (3403). The screens build the department
// objects; every procedure passes the sign-in gate first.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

namespace db {
class Query;
}

// Each: -1 when the gate refuses (nothing sent); 0 accepted, the answer in LastResponse;
// -1 refused, the answer in LastResponse and err_msg in an error box; any other CallPlatform
// code unchanged, with its text in LastResponse.
int Tx3401SaveDepartmentManageInfo(db::Query &Query, const QString &OpterNo,
                                   const nlohmann::ordered_json &Deptinfo);
// Deptinfo: an array of department objects.
int Tx3401ASaveDepartmentManageBatch(db::Query &Query, const QString &OpterNo,
                                     const nlohmann::ordered_json &Deptinfo);
int Tx3402ModifyDepartmentInfo(db::Query &Query, const QString &OpterNo,
                               const nlohmann::ordered_json &Deptinfo);
// The three members are always sent.
int Tx3403PauseDepartmentInfo(db::Query &Query, const QString &OpterNo, const QString &HospDeptCodg,
                              const QString &HospDeptName, const QString &Begntime);

} // namespace htsys
