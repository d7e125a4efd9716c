// The insured person the module is working for (ctx().InsuredPerson) reloaded from the host
// table yb_prn_baseinfo.
#pragma once

#include <QString>

namespace htsys {

// Fills InsuredPerson from the stored row of PsnNo without asking the platform; without a
// row shows "人员信息获取失败，请先读卡！" and returns -1.
int LoadInsuredPerson(const QString &PsnNo);

} // namespace htsys
