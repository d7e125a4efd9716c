/* The transport library's C interface. The module loads libferrylink.so by name and
 * looks these exports up; every reply, failures included, comes back as a text. */
#ifndef FERRYLINK_H
#define FERRYLINK_H

#ifdef __cplusplus
extern "C" {
#endif

#define FERRYLINK_EXPORT __attribute__((visibility("default")))

/* Size of the reply buffer of ybjk, terminating null included. */
#define FERRYLINK_REPLY_BUFFER_SIZE 2097152

/* method "POST" or "POST2"; keyJson {"key":..,"secret":..}; url the full address;
 * request the body; reply a buffer of FERRYLINK_REPLY_BUFFER_SIZE bytes holding an
 * empty text ("POST") or the target file name ("POST2") on entry and the reply text on
 * return. A reply that does not fit is replaced by a "Socket Error: " text. */
FERRYLINK_EXPORT void ybjk(char *method, char *keyJson, char *url, char *request, char *reply);

/* The same request with a reply of any size up to "ferrylink.ini" [http] max_reply_bytes
 * (64 MiB by default; a longer one is refused with a "Socket Error: reply too large" text),
 * allocated with malloc: returns its length (the text is null-terminated too) or -1 when it
 * could not be allocated. target is the file name for "POST2", in the file system's
 * encoding. Free the reply with ybjk_free. Replies come back as UTF-8: an answer labelled
 * GBK, GB2312 or GB18030 is converted. */
FERRYLINK_EXPORT long long ybjk_ex(const char *method, const char *keyJson, const char *url,
                                   const char *request, const char *target, char **reply);
FERRYLINK_EXPORT void ybjk_free(char *reply);

/* What became of this thread's last request: the HTTP status of a whole answer, or one of
 * the two values below. The difference matters to the caller: a request that was not sent
 * may be sent again, one that was sent may have been booked by the platform. */
#define FERRYLINK_STATUS_NOT_SENT                                                                  \
    0 /* nothing of the request left (no connection, bad arguments)                                \
       */
#define FERRYLINK_STATUS_NO_ANSWER                                                                 \
    (-1) /* sent, wholly or in part, and no whole answer came back                                 \
            (time-out, reset or close, reply over the size limit) */
FERRYLINK_EXPORT int ferrylink_last_status(void);

/* The first words of the reply texts of a request that left without a whole answer (the
 * cases of FERRYLINK_STATUS_NO_ANSWER), for a caller of a build without
 * ferrylink_last_status. */
#define FERRYLINK_TEXT_NO_ANSWER "No answer after sending: "
#define FERRYLINK_TEXT_TOO_LARGE "Socket Error: reply too large"

typedef void (*ybjk_fn)(char *, char *, char *, char *, char *);
typedef long long (*ybjk_ex_fn)(const char *, const char *, const char *, const char *,
                                const char *, char **);
typedef void (*ybjk_free_fn)(char *);
typedef int (*ferrylink_last_status_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
