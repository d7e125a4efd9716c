/* libYBDLL.so, the stand-in provincial gateway library.
 *
 * The gateway's one export is BARGAINGAPPLY: the data text, the control text (the request's
 * header on entry, the answer on return) and the slot number in decimal, three NUL-terminated
 * buffers of which the first two hold 30001 bytes. It returns 0 when the transaction went
 * through, anything else with an error text in the control buffer.
 *
 * The stand-in reaches no provincial centre: it answers each transaction number (read from
 * the control text's header "||<number>||...") from a script of canned answers that a test or
 * the demo fills through the control exports below, and records the three buffers of every
 * call. Texts cross the boundary as bytes, in the system's Chinese code page (GBK), as the
 * vendor's library does.
 */
#ifndef YBDLL_H
#define YBDLL_H

#ifdef __cplusplus
extern "C" {
#endif

#define YBDLL_EXPORT __attribute__((visibility("default")))

/* The size of the data and control buffers. */
#define YBDLL_BUFFER_SIZE 30001

/* Flags of a canned answer. */
#define YBDLL_NO_TERMINATOR 1 /* fill the whole control buffer with the answer, repeated, no NUL   \
                               */
#define YBDLL_THROW 2         /* raise a C++ exception whose message is the answer */
#define YBDLL_FROM_UTF8 4     /* the answer is UTF-8: hand it over in GBK */
#define YBDLL_AS_FILE                                                                              \
    8 /* write the answer into a file beside the library and answer                                \
         the file's full path (the record file of 1110) */

YBDLL_EXPORT int BARGAINGAPPLY(char *data, char *control, char *slot);

/* Appends an answer to the script of a transaction number. length < 0: up to the NUL. An
 * answer is never written beyond the control buffer: a longer one is cut to 30000 bytes and
 * its NUL. A number without an answer left answers -1 with "没有准备好的网关应答：" and the
 * number. */
YBDLL_EXPORT void YbdllQueue(const char *transaction, const char *answer, int length, int result,
                             int flags);
/* Answers left for a number. */
YBDLL_EXPORT int YbdllPending(const char *transaction);
/* Empties the script and the record of calls. */
YBDLL_EXPORT void YbdllReset(void);
/* The calls so far, and one of them: the transaction number and the data, control (as given)
 * and slot buffers, each copied with a terminating NUL into the caller's buffers (cut to fit).
 * Returns the data text's length, or -1 for an index out of range. */
YBDLL_EXPORT int YbdllCallCount(void);
YBDLL_EXPORT int YbdllCallAt(int index, char *transaction, int transactionSize, char *data,
                             int dataSize, char *control, int controlSize, char *slot,
                             int slotSize);

#ifdef __cplusplus
}
#endif

#endif
