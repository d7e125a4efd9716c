// The organisation's disease catalogue ka06_new, rebuilt from the downloaded national
// disease catalogues (qtk.yb_jbmlk western diseases, qtk.yb_zyjbml traditional Chinese
// diseases, qtk.yb_zyzhml traditional Chinese syndromes), the part in local use
// ka06_bd_new and the drug-to-disease links yb_jb that refer to it.
#pragma once

namespace htsys::db {

class Query;

class DiseaseStore
{
public:
    explicit DiseaseStore(Query &query)
        : query(query)
    {}

    // The valid rows of the three downloaded catalogues. 0 or -1.
    int countSources(int &western, int &tcmDiseases, int &tcmSyndromes);
    // Rebuilds ka06_new from the three catalogues, removes from ka06_bd_new and yb_jb the
    // codes that are gone, and with addTcmToLocalUse adds the traditional Chinese codes to
    // ka06_bd_new. One transaction: the first failure undoes all of it. 0 or -1.
    int rebuild(bool addTcmToLocalUse);

private:
    Query &query;
};

} // namespace htsys::db
