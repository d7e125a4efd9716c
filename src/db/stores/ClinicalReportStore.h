// What the examination and laboratory report uploads read of a visit: the visits with
// such prescription lines, the report's head (the settlement, the first prescription's
// doctor and department) and its lines, with the platform's member names as column names.
// Nothing is written.
#pragma once

#include "Query.h"

#include <QDate>
#include <QString>

namespace htsys::stores {

// The charge class of a prescription line: "23" examination, "22" laboratory test.
enum class ReportKind { Examination, Laboratory };

// Every statement returns 0 when open, -1 when it failed (shown).

// The visits whose first prescription lies in the days and whose prescriptions hold lines
// of the kind, one row each: chufangrq, jiuzhenid, sl (the lines) and hesuanbm.
int openReportVisits(db::Query &query, ReportKind kind, const QDate &from, const QDate &to);
// The report head of a visit: for an examination the members of "examinfo", for a
// laboratory test those of "labinfo"; empty texts and nulls where the visit has no
// settlement, doctor or department.
int openReportHead(db::Query &query, ReportKind kind, const QString &visitId,
                   const QString &institutionCode, const QString &unitName);
// The visit's lines of the kind, every prescription's, as "iteminfo" members.
int openReportItems(db::Query &query, ReportKind kind, const QString &visitId);

} // namespace htsys::stores
