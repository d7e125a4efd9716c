// The catalogue version files: a catalogue transaction (1301 to 1315) with a version names
// the file that holds the catalogue after that version, 9102 fetches it into "dl", and the
// import writes its lines into the catalogue schema's table of the number (every field by
// position) or into the merged catalogue yb_ybml (fixed mappings), in multi-row statements
// of a batch of lines each. The file is read line by line, never held whole.
//
// Shared values: ImportStartLine (the first line of a local import), LastImportVersion (the
// version of the lines imported), LastResponse ("共下载到数据条数：N 条" after an import, the
// platform's answer after a failed download).
#pragma once

#include "Progress.h"

#include <QString>

namespace htsys {

namespace db {
class Query;
}

// What the import does with the table before the first line.
enum class ImportMode {
    Upsert,       // rows are added or updated
    ReplaceTable, // the table is emptied first, in the import's transaction: a failed
                  // import leaves the old rows
};

// Downloads the version file after Ver ("0" for everything) and, unless SkipImport,
// imports it (into yb_ybml with UseHilistImport). 0 when the file was fetched and its
// import (if any) succeeded, or when the platform names no newer file (nothing imported,
// LastImportVersion empty); -1 or the 9102 result otherwise.
int DownloadCatalogueFile(db::Query &Query, const Progress &Progress, const QString &OpterNo,
                          const QString &InfNo, const QString &Ver, bool SkipImport,
                          bool UseHilistImport, ImportMode Mode = ImportMode::Upsert);

// Imports "dl/" + FileName (a bare name; an archive unless it ends in ".txt"). 0, or -1
// when the file is missing or unsafe, the archive cannot be unpacked, the table cannot be
// read or any batch failed (LastResponse says how many lines were not written).
int ImportCatalogueFile(db::Query &Query, const Progress &Progress, const QString &InfNo,
                        const QString &FileName, ImportMode Mode = ImportMode::Upsert);
int ImportHilistFile(db::Query &Query, const Progress &Progress, const QString &InfNo,
                     const QString &FileName);
// A file the operator already has, in "dl".
int ImportDownloadedCatalogue(db::Query &Query, const Progress &Progress, const QString &InfNo,
                              const QString &FileName);
int ImportDownloadedHilist(db::Query &Query, const Progress &Progress, const QString &InfNo,
                           const QString &FileName);

// Runs one statement of an import on the query's own connection. 0 or -1; nothing is shown
// (the import reports its failures itself).
int ExecImportStatement(db::Query &Query, const QString &Sql);

// A name that is safe to use inside "dl": not empty, no folder part, not "." or "..", no
// drive; the platform's file names and archive entries must be such names.
bool isBareFileName(const QString &name);

} // namespace htsys
