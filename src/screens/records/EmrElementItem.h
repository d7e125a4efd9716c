// The fixed vocabulary of data elements: the kind codes an element's ElementCode holds
// (DeFrmtp) and the names of an element's properties (DeProp). Both are constants for the
// whole life of the module; the element picker compares kinds with DeFrmtp.
#pragma once

#include <QLatin1StringView>

namespace htsys::records {

struct DeFrmtpNames
{
    QLatin1StringView RS{"RS"}; // one value of the element's list, or typed
    QLatin1StringView MS{"MS"}; // several values: the list is kept per element
    QLatin1StringView N{"N"};   // a number with a unit (keypad)
    QLatin1StringView S{"S"};   // free text
    QLatin1StringView D{"D"};   // a date
    QLatin1StringView T{"T"};   // a time (only in rows written by other means)
    QLatin1StringView DT{"DT"}; // a date and a time
    QLatin1StringView YW{"YW"}; // a tooth chart
    QLatin1StringView YJ{"YJ"}; // menstrual data
};
inline constexpr DeFrmtpNames DeFrmtp{};

struct DePropNames
{
    QLatin1StringView Index{"Index"};
    QLatin1StringView Code{"Code"};
    QLatin1StringView Name{"Name"};
    QLatin1StringView Frmtp{"Frmtp"};
    QLatin1StringView Unit{"Unit"};
    QLatin1StringView PRFMT{"PRFMT"};
    QLatin1StringView Raw{"Raw"};
    QLatin1StringView CMV{"CMV"};
    QLatin1StringView CMVVCode{"CMVVCode"};
    QLatin1StringView Trace{"Trace"};
};
inline constexpr DePropNames DeProp{};

} // namespace htsys::records
