/*
 * Keeps one process-wide services table, created on first use, and calls serve only when it is
 * set.
 */
#include "LongRun.h"

namespace htsys {

LongRunServices &longRunServices()
{
    static LongRunServices services;
    return services;
}

void serveLongRun()
{
    if (auto serve = longRunServices().serve)
        serve();
}

} // namespace htsys
