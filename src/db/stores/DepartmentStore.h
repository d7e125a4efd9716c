// The organisation's departments as the platform registers them: the units of tr_unit
// that are departments (state 1, inner_type 1), one column per member of the platform's
// department record.
#pragma once

#include "Query.h"

#include <QString>

namespace htsys::stores {

// Opens the departments whose name contains the text (taken literally; empty: all), by
// unit id: hosp_dept_codg, caty, hosp_dept_name, begntime (now), itro, dept_resper_name,
// dept_resper_tel, dept_med_serv_scp, dept_estbdat, aprv_bed_cnt, hi_crtf_bed_cnt,
// dr_psncnt, phar_psncnt, nurs_psncnt, tecn_psncnt. 0, or -1 when the statement failed
// (shown).
int openDepartments(db::Query &query, const QString &nameContains);

} // namespace htsys::stores
