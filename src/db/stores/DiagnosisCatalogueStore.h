// The diagnoses a record editor offers: the organisation's subset (ka06_bd_new) or the full
// catalogue (ka06_new), of the kinds 1 西医, 2 中医 and 3 证候, valid now. Each list has the
// code (疾病编码 from the local store, 疾病国家编码 from the host), 疾病名称, the kind's name
// (病种标识码), 拼音码, 五笔码, 病种类别 and the search column CXM (pinyin, code, name and
// wubi run together).
#pragma once

#include <QString>

namespace htsys::db {

class Query;

enum class DiagnosisCatalogue { Subset, Full };

// From the local SQLite store (the query bound to it): 0 when read, -1 when the store could
// not give it (no such table there); nothing is shown, as the host is asked next.
int openLocalDiagnoses(Query &query, DiagnosisCatalogue catalogue);
// From the host database, in the form of the database kind. 0 or -1 (shown by Idb).
int openHostDiagnoses(Query &query, DiagnosisCatalogue catalogue, int dbKind);
// The statement of openHostDiagnoses.
QString hostDiagnosisStatement(DiagnosisCatalogue catalogue, int dbKind);

} // namespace htsys::db
