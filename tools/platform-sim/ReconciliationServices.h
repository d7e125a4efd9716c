// The insurance centre's side of reconciliation: its own register of the institution's
// settlements, the total reconciliation 3201 (totals compared per insurance type, clearing
// type, clearing area and period), the file upload 9101 (kept under a file query number),
// the detail reconciliation 3202 (the uploaded zip's lines compared settlement by
// settlement, the result written as a zipped UTF-8 file) and its download through 9102.
#pragma once

#include "PlatformSimulator.h"

#include <memory>
#include <string>
#include <vector>

namespace htsys::sim {

// A settlement as the centre keeps it; amounts in hundredths.
struct CentreSettlement
{
    std::string setlId, mdtrtId, psnNo, msgid;
    std::string insutype = "310", clrType = "11", clrOptins = "330100";
    std::string day; // "yyyy-MM-dd"
    long long medfeeCents = 0, fundCents = 0, acctCents = 0;
    bool refund = false; // refunded, or the reversal of a refund
};

class ReconciliationServices
{
public:
    ReconciliationServices();
    void addSettlement(CentreSettlement settlement);
    // Answers 3201, 3202 and 9101 on the simulator from now on (9102 serves the results).
    void install(PlatformSimulator &simulator);
    // The bytes uploaded under a file query number; empty when there is none.
    std::string uploaded(const std::string &fileQuryNo) const;
    // The lines of the last detail file compared by 3202.
    std::vector<std::string> lastDetailLines() const;
    // The name of the text file inside the next result archives ("../x" for a hostile one).
    void setResultEntryName(std::string name);

    // The centre's totals for a request as 3201 sends it (a clearing area is the first four
    // characters of the clearing institution; refund flag "0" leaves refunds out, "1" takes
    // only them, none takes all).
    struct Totals
    {
        long long medfeeCents = 0, fundCents = 0, acctCents = 0;
        int count = 0;
    };
    Totals totals(const std::string &insutype, const std::string &clrType,
                  const std::string &setlOptins, const std::string &begin, const std::string &end,
                  const std::string &refundFlag) const;

private:
    struct State;
    std::shared_ptr<State> state;
};

// The zip archive of one file (stored under entryName) and the first file of an archive;
// empty when the bytes are no archive.
std::string zipOneFile(const std::string &entryName, const std::string &content);
std::string firstFileOfZip(const std::string &archive);

} // namespace htsys::sim
