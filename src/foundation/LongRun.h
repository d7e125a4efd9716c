// What a long run of a layer without screens (the upload engine, a paged download, a file
// import) does between two requests: the screens repaint while no operator input reaches
// them. The ui layer's run guard puts its function here when the library loads; without it
// nothing is served.
#pragma once

namespace htsys {

struct LongRunServices
{
    void (*serve)() = nullptr;
};
LongRunServices &longRunServices();

// Between two requests of a long run.
void serveLongRun();

} // namespace htsys
