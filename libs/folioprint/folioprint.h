/* Report library: prints or files a report from a template (".fr3" names) with
 * the data sets and parameter lines of the caller.
 *
 * Texts are zero-terminated UTF-8. Everything handed in belongs to the caller
 * and is read only during the call.
 */
#ifndef FOLIOPRINT_H
#define FOLIOPRINT_H

#if defined(_WIN32)
#define FOLIOPRINT_API __declspec(dllexport)
#else
#define FOLIOPRINT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FolioColumn
{
    const char *name;  /* field name */
    const char *title; /* caption (the grid's title where a grid shows the data set) */
    int width;         /* width in characters, 0 when unknown */
    int visible;       /* 0: hidden in the caller's grid, left out of the default layout */
    int numeric;       /* 1: numbers (right-aligned, may be totalled) */
} FolioColumn;

typedef struct FolioDataSet
{
    const char *name; /* the data set's component name, as templates refer to it */
    int columnCount;
    const FolioColumn *columns;
    int rowCount;
    const char *const *cells; /* rowCount * columnCount texts, row by row; NULL for null */
} FolioDataSet;

typedef struct FolioDataSetList
{
    int count;
    const FolioDataSet *items;
} FolioDataSetList;

/* Parameter lines "name >>> value": texts in single quotes (inner quotes
 * doubled), numbers bare. */
typedef struct FolioParamList
{
    int count;
    const char *const *lines;
} FolioParamList;

/* What the library needs from the program that calls it. Message flags and answers
 * are those of the Windows message box (MB_OK 0, MB_ICONERROR 0x10 ...; IDOK 1). */
typedef struct FolioHost
{
    int size;               /* sizeof(FolioHost) */
    const char *baseFolder; /* relative template names and the "pdf" folder lie here */
    void *context;          /* handed back to the callbacks */
    /* Tells the operator something or asks; returns the button chosen. */
    int (*showMessage)(void *context, const char *text, const char *caption, int flags);
    /* Opens a file with the desktop's program; non-zero when it was opened. */
    int (*openFile)(void *context, const char *path);
} FolioHost;

/* The window reports are shown over (a QWidget*, or NULL). */
FOLIOPRINT_API void FR_InitAppHandle(void *parentWindow);
/* The caller's services, kept (the base folder copied) until FR_FreeAppHandle. Without
 * them the library uses the current folder, its own message boxes and the desktop. */
FOLIOPRINT_API void FR_SetHost(const FolioHost *host);
/* flag 1: print preview; flag 0: straight to the default printer. Non-zero when
 * the report was shown or printed. */
FOLIOPRINT_API int FR_PrintRpt(const char *templateName, const FolioDataSetList *dataSets,
                               const FolioParamList *params, int flag);
/* flag 0: writes the report as a PDF file and opens it; flag 1: design mode, writes
 * the default template when the template file does not exist and opens it for editing. */
FOLIOPRINT_API void FR_FileReport(const char *templateName, const FolioDataSetList *dataSets,
                                  const FolioParamList *params, int flag);
/* Forgets the window and the caller's services. */
FOLIOPRINT_API void FR_FreeAppHandle(void);

#ifdef __cplusplus
}
#endif

#endif
