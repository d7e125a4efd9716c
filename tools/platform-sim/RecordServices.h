// The platform's services for what an organisation files with it besides settlements:
// its departments (3401, 3401A, 3402, 3403), examination and laboratory reports (4501,
// 4502), outpatient treatment and medical records (4301, 4701), chronic-disease filings
// with their material files (7011, 7012, 7013) and the provincial cross-region services
// (1505, 1812). Each request is checked for the members the platform reads; material
// files, filings and departments are kept, so a filing needs an uploaded file and a
// revocation a filing of the person named.
#pragma once

#include "SimSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace htsys::sim {

class RecordServices : public RefusableServices
{
public:
    // The largest batch 3401A takes.
    static constexpr std::size_t MaxDepartmentBatch = 100;

    // One filing as the platform keeps it.
    struct Filing
    {
        std::string serial; // trt_dcla_detl_sn
        std::string psnNo, insutype, diseaseCode, fileNo, begndate, enddate;
        bool revoked = false;
    };

    // Installs the handlers on the simulator; they stay installed after this object is gone.
    explicit RecordServices(PlatformSimulator &simulator);

    // The bytes of a material file uploaded by 7011, empty when unknown.
    std::vector<int> material(const std::string &fileNo) const;
    std::vector<Filing> filings() const;
    // Registered department codes (3401, 3401A), in order of arrival.
    std::vector<std::string> departments() const;

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace htsys::sim
