// The running numbers of the host (qv_djh: one counter row per organisation and number type,
// the row (orgid, 0, '1900-01-01', type) holding the last number handed out as text). The
// one generator make_num hands out zero-padded serial numbers; the patient file editor draws
// its new card numbers (type "HY") from it.
#pragma once

#include <QString>

namespace htsys {

namespace db {
class Query;
}

class make_num
{
public:
    int orgid = 0;   // the counter's organisation
    int uid = 0;     // the caller's unit (the draw does not use it)
    QString type;    // the number type, such as "HY"
    QString lastNum; // the number of the last draw; empty after a failed one

    // Draws the next number of the organisation and type into lastNum: the counter's number
    // read as an integer (0 when it is none) plus one, at least six digits ("000001"). The
    // read and the write are one transaction holding the counter row, so two workstations
    // never draw the same number. 0, or -1 with lastNum empty (the failure shown by Idb).
    int NextNumber(db::Query &query);
};

// The module's one generator; callers set its fields and draw.
make_num &makeNum();

// The number after a counter's text, as the draw formats it ("000099" gives "000100").
QString nextRunningNumber(const QString &current);

} // namespace htsys
