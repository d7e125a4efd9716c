// The organisation's interface settings rows (yb_syspara_new) as the settings view reads
// them, through Idb on the caller's query; 0 or -1 (the error shown by Idb).
#pragma once

namespace htsys::db {

class Query;

class InterfaceSettingsStore
{
public:
    explicit InterfaceSettingsStore(Query &query)
        : query(query)
    {}

    // Every row, by uid.
    int openAll();

private:
    Query &query;
};

} // namespace htsys::db
