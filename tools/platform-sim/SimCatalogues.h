// The platform's catalogue downloads: the version files of catalogues 1301 to 1315
// (named by 13xx, fetched with 9102 as a zip of one tab-separated UTF-8 text) and the
// paged queries 1304, 1312, 1316, 1317, 1318, 1319 and the dictionary 1901. The layouts
// of the files and rows are the platform's own, kept here apart from the module's.
#pragma once

#include "PlatformSimulator.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace htsys::sim {

class CatalogueService
{
public:
    // Installs the handlers of 1301 to 1315 and of the paged numbers on the simulator,
    // which must not outlive this service's use. Every catalogue starts without versions
    // and every paged query without rows.
    explicit CatalogueService(PlatformSimulator &simulator);
    ~CatalogueService();
    CatalogueService(const CatalogueService &) = delete;
    CatalogueService &operator=(const CatalogueService &) = delete;

    // ---- version files ----
    // The fields of a line of a catalogue's file and where its version name stands.
    static int fieldCount(const std::string &infno);
    static int versionField(const std::string &infno);
    // Line `index` of a generated file of the catalogue for a version: realistic width and
    // content (Chinese names, codes, dates, "null" where the platform leaves a value out).
    static std::string generatedLine(const std::string &infno, long index,
                                     const std::string &version);
    // A version name of the catalogue (1305: with its item class in front).
    static std::string versionName(const std::string &infno, int number);

    // Adds the next version file of a catalogue with the given text (lines ending in "\n").
    // A request with a version asks for the first file after it ("0" or empty: the first);
    // after the last the platform names no file.
    void addVersion(const std::string &infno, const std::string &version, std::string text);
    // Adds `files` generated versions of `linesPerFile` lines each.
    void addGeneratedVersions(const std::string &infno, int files, int linesPerFile);
    // The name the 9102 download of a version's file is asked under ("fs") and the query
    // number of its file.
    static std::string fileName(const std::string &infno, const std::string &version);
    static std::string fileQueryNumber(const std::string &infno, const std::string &version);
    // The archive of a version holds one entry under this name instead of the text's own.
    void setArchiveEntryName(const std::string &infno, const std::string &version,
                             std::string entryName);
    // The 9102 download of the version's file is refused (the file has expired), or
    // answers bytes that are no archive.
    void expireFile(const std::string &infno, const std::string &version);
    void breakFile(const std::string &infno, const std::string &version);

    // ---- paged queries ----
    // Row `index` of a paged query, with the members the platform answers.
    static nlohmann::ordered_json generatedRow(const std::string &infno, long index);
    void setRows(const std::string &infno, std::vector<nlohmann::ordered_json> rows);
    void addGeneratedRows(const std::string &infno, long count);
    // The next `times` requests of that page are refused.
    void failPage(const std::string &infno, int page, int times = 1);
    // The dictionary entries of a type (1901); each type has five generated ones until set.
    void setDictionary(const std::string &type,
                       std::vector<std::pair<std::string, std::string>> entries);

    // Generated versions and rows for every catalogue and query (the demonstration).
    void fillForDemonstration(int files, int linesPerFile, long rows);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace htsys::sim
