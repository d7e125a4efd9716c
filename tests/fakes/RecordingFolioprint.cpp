// A report library that appends every call it receives to the file named by
// $FOLIOPRINT_RECORD, one item per line:
//   call <export>
//   template <name>
//   flag <n>
//   dataset <name> <column,column,...> <row count>
//   line <parameter line>
#include "folioprint.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The file is opened for appending on every line, so the records of every call pile up in order.
// When the variable is unset nothing is written, and a file that cannot be opened is skipped
// without a word.
void record(const std::string &text)
{
    const char *path = std::getenv("FOLIOPRINT_RECORD");
    if (!path)
        return;
    if (FILE *f = std::fopen(path, "ab")) {
        std::fputs(text.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

// It writes the export name, the template and the flag, then one line per dataset with its
// comma-joined columns and row count, then one line per parameter. A null dataset or parameter
// list writes none of its lines.
void recordCall(const char *name, const char *templateName, const FolioDataSetList *sets,
                const FolioParamList *params, int flag)
{
    record(std::string("call ") + name);
    record(std::string("template ") + templateName);
    record("flag " + std::to_string(flag));
    for (int i = 0; sets && i < sets->count; ++i) {
        const FolioDataSet &ds = sets->items[i];
        std::string columns;
        for (int c = 0; c < ds.columnCount; ++c) {
            if (c)
                columns += ',';
            columns += ds.columns[c].name;
        }
        record("dataset " + std::string(ds.name) + " " + columns + " "
               + std::to_string(ds.rowCount));
    }
    for (int i = 0; params && i < params->count; ++i)
        record(std::string("line ") + params->lines[i]);
}

} // namespace

extern "C" {

FOLIOPRINT_API void FR_InitAppHandle(void *)
{
    record("call FR_InitAppHandle");
}

FOLIOPRINT_API void FR_SetHost(const FolioHost *)
{
    record("call FR_SetHost");
}

FOLIOPRINT_API int FR_PrintRpt(const char *templateName, const FolioDataSetList *dataSets,
                               const FolioParamList *params, int flag)
{
    recordCall("FR_PrintRpt", templateName, dataSets, params, flag);
    // Every print call reports 1, whatever it was passed.
    return 1;
}

FOLIOPRINT_API void FR_FileReport(const char *templateName, const FolioDataSetList *dataSets,
                                  const FolioParamList *params, int flag)
{
    recordCall("FR_FileReport", templateName, dataSets, params, flag);
}

FOLIOPRINT_API void FR_FreeAppHandle(void)
{
    record("call FR_FreeAppHandle");
}

}
