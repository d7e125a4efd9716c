/* Archive and pinyin library: the exports the module calls by name.
 *
 * Texts are zero-terminated UTF-8. Relative names are taken against the folder
 * given with the call (not the process's current folder).
 */
#ifndef BUNDLIX_H
#define BUNDLIX_H

#if defined(_WIN32)
#define BUNDLIX_API __declspec(dllexport)
#else
#define BUNDLIX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Capacity in bytes of the message buffer of zip(): the caller provides at
 * least this much; the library never writes more, terminator included. */
#define BUNDLIX_MESSAGE_SIZE 4096

/* Results of zip(). */
enum {
    BUNDLIX_OK = 0,
    BUNDLIX_BAD_ARGUMENT = 1,   /* unknown operation, or a name missing */
    BUNDLIX_OPEN_FAILED = 2,    /* the file to pack or the archive cannot be read */
    BUNDLIX_UNSAFE_ENTRY = 3,   /* an entry would land outside the target folder */
    BUNDLIX_WRITE_FAILED = 4,   /* the archive or an unpacked file cannot be written */
    BUNDLIX_MESSAGE_TOO_LONG = 5, /* the name to return does not fit the message buffer */
    BUNDLIX_INTERNAL_ERROR = 6,
    BUNDLIX_TOO_LARGE = 7         /* the unpacked files would exceed the unpack limit */
};

/* Unpack limit of zip("unzip") when zip_limit() was not called: 2 GiB. */
#define BUNDLIX_DEFAULT_UNPACK_LIMIT (2ULL * 1024 * 1024 * 1024)

/* operation "zip": packs the file `name` (relative to `folder` unless absolute)
 *   into folder/<name without extension>.zip and writes the archive's file name
 *   into `message`.
 * operation "unzip": unpacks the archive `name` (relative to `folder` unless
 *   absolute) into `folder` and writes the relative name of the first unpacked
 *   file into `message` (empty when the archive holds no file). An archive with
 *   an absolute entry name, a ".." component or a path through a link that leads
 *   out of `folder` is refused whole, and so is one whose files add up to more
 *   than the unpack limit: nothing is written, no folder is created. Should a
 *   file turn out larger than its archive said, the files and folders written
 *   so far are removed again.
 * On failure `message` is left as it was. */
BUNDLIX_API int zip(const char *operation, const char *name, char *message, const char *folder);

/* Sets the unpack limit in bytes for the following zip("unzip") calls (0: the
 * default). The setting lasts while the library stays loaded. */
BUNDLIX_API void zip_limit(unsigned long long max_unpacked_bytes);

/* Rewrites `text` in place with its pinyin initials: each Chinese character
 * becomes the capital initial of its reading, every other character stays. The
 * result is never longer than the text. 0 on success; on failure the text is
 * left as it was. */
BUNDLIX_API int hz2py(char *text);

#ifdef __cplusplus
}
#endif

#endif
