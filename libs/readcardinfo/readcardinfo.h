/* libReadCardInfo.so, the stand-in card reader library.
 *
 * The reader's one export is ReadCardInfo: the request text in a buffer that receives the
 * answer (the vendor's buffer holds 501 bytes), the function code (3116 voucher, 3117 the
 * second voucher mode, 1113 social security card, 1117 and 7779 the face device) and the
 * voucher service address, or null. It returns 0 on success.
 *
 * The stand-in reads no device: it answers each function code from a queue of canned
 * answers that a test or the demo fills through the control exports below, and records
 * every call. Texts cross the boundary as bytes, in the system's Chinese code page (GBK)
 * as the vendor's library does.
 */
#ifndef READCARDINFO_H
#define READCARDINFO_H

#ifdef __cplusplus
extern "C" {
#endif

#define READCARDINFO_EXPORT __attribute__((visibility("default")))

/* The vendor's buffer size for the request and the answer. */
#define READCARD_TEXT_SIZE 501

/* Flags of a canned answer. */
#define READCARD_NO_TERMINATOR 1 /* write the answer's bytes without a terminating NUL */
#define READCARD_THROW 2         /* raise a C++ exception whose message is the answer */
#define READCARD_FROM_UTF8 4     /* the answer is UTF-8: hand it over in GBK */

READCARDINFO_EXPORT int ReadCardInfo(char *text, char *code, const char *address);

/* Appends an answer to the queue of a function code. length < 0: up to the NUL. The answer
 * is written into the caller's buffer as given (with a NUL unless READCARD_NO_TERMINATOR),
 * so it must fit there. An empty queue answers -1 with "没有准备好的读卡应答：" and the
 * code. */
READCARDINFO_EXPORT void ReadCardInfoQueue(const char *code, const char *answer, int length,
                                           int result, int flags);
/* Answers left in the queue of a code. */
READCARDINFO_EXPORT int ReadCardInfoPending(const char *code);
/* Empties every queue and the record of calls. */
READCARDINFO_EXPORT void ReadCardInfoReset(void);
/* The calls so far, and one of them: its code, request bytes and address, each copied
 * with a terminating NUL into the caller's buffers (cut to fit). Returns the request's
 * length, or -1 for an index out of range; *hasAddress is 0 when the call gave null. */
READCARDINFO_EXPORT int ReadCardInfoCallCount(void);
READCARDINFO_EXPORT int ReadCardInfoCallAt(int index, char *code, int codeSize, char *request,
                                           int requestSize, char *address, int addressSize,
                                           int *hasAddress);

#ifdef __cplusplus
}
#endif

#endif
