// The self-pay visits exchanged with the provincial gateway (YB_ZFXZ), the day of the last
// download per kind (YB_xzrq) and the host rows a visit's upload reads (td_sale_head,
// OUT_ClinicInfo, OUT_Recipe, Out_RecipeDetail, tr_unit, tr_person and the host procedure
// get_medic_infor_hz). Statements run through Idb on the caller's query with bound values;
// every call returns 0 or -1 (the error shown by Idb).
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace htsys::db {

class Query;

// The fields of YB_ZFXZ a download line fills at least, in the table's order.
constexpr int SelfPayColumns = 11;

// What a download's merge did.
struct SelfPayImport
{
    int added = 0;            // visits inserted
    int withoutInvoice = 0;   // lines left out: no invoice number
    bool dayRecorded = false; // today stored as the kind's download day
};

class SelfPayStore
{
public:
    explicit SelfPayStore(Query &query)
        : query(query)
    {}

    // The visits whose 经办时间 is on or after the day.
    int openList(const QDate &since);
    // The day of the last download of a kind; found false without a row.
    int lastDownloadDay(const QString &kind, QDate &day, bool &found);
    // Adds the downloaded visits (each at least SelfPayColumns values, blank ones stored as
    // null) whose invoice number is not yet in YB_ZFXZ, through a staging table of the
    // session, and records today as the kind's download day when no line was left out; one
    // transaction. A line without an invoice number names no visit and is left out.
    int importVisits(const QVector<QStringList> &lines, const QString &kind, SelfPayImport &result);
    // Marks a visit uploaded (上传标志 "1"): 0, -1 after the error was shown, or
    // stores::NothingMarked when the visit has no row (a visit marked already stays so: 0).
    int markUploaded(const QString &invoice);

    // The visit (jiuzhenid) of an invoice with a positive total; found false without one.
    int findSaleVisit(const QString &invoice, QString &visit, bool &found);
    // The visit's time (OUT_ClinicInfo.JiuZhenRQ), invalid when there is none.
    int visitTime(const QString &visit, QDateTime &time);
    // The visit's prescriptions (OUT_Recipe), first one current.
    int openRecipes(const QString &visit);
    // A department's postcode, uname and unit_no; a doctor's school, pname and zc.
    int openDepartment(int uid);
    int openDoctor(int pid);
    // The visit's prescription lines with the names the charge items are built from.
    int openRecipeLines(const QString &visit);
    // The host procedure turning the sixteen lists into charge item rows.
    int openChargeItems(const QStringList &lists);

private:
    Query &query;
};

} // namespace htsys::db
