/*
 * Sends the department transactions 3401, 3401A, 3402 and 3403 through sendGatedTransaction, each
 * with its refusal shown in a box. The first three pass the caller's object as it is; 3403 builds
 * its own object from three texts.
 */
#include "transactions/Departments.h"

#include "transactions/ProcedureSupport.h"

namespace htsys {

using nlohmann::ordered_json;

int Tx3401SaveDepartmentManageInfo(db::Query &Query, const QString &OpterNo,
                                   const ordered_json &Deptinfo)
{
    // Deptinfo goes to sendGatedTransaction unchanged; this function checks none of its members.
    return sendGatedTransaction(Query, OpterNo, QStringLiteral("3401"), Deptinfo,
                                RefusalBox::Shown);
}

int Tx3401ASaveDepartmentManageBatch(db::Query &Query, const QString &OpterNo,
                                     const ordered_json &Deptinfo)
{
    return sendGatedTransaction(Query, OpterNo, QStringLiteral("3401A"), Deptinfo,
                                RefusalBox::Shown);
}

int Tx3402ModifyDepartmentInfo(db::Query &Query, const QString &OpterNo,
                               const ordered_json &Deptinfo)
{
    return sendGatedTransaction(Query, OpterNo, QStringLiteral("3402"), Deptinfo,
                                RefusalBox::Shown);
}

int Tx3403PauseDepartmentInfo(db::Query &Query, const QString &OpterNo, const QString &HospDeptCodg,
                              const QString &HospDeptName, const QString &Begntime)
{
    // Unlike the nonBlankMembers requests, these three members are sent even when blank.
    const ordered_json data = {{"hosp_dept_codg", HospDeptCodg.toStdString()},
                               {"hosp_dept_name", HospDeptName.toStdString()},
                               {"begntime", Begntime.toStdString()}};
    return sendGatedTransaction(Query, OpterNo, QStringLiteral("3403"), data, RefusalBox::Shown);
}

} // namespace htsys
