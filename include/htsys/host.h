/* Public interface between the host application and the insurance module.
 *
 * The host loads libhtsys.so and calls exp_htsys once per screen it wants to
 * open. All texts are UTF-8 and owned by the host; the module copies what it
 * keeps, so the host may free them as soon as the call returns.
 */
#ifndef HTSYS_HOST_H
#define HTSYS_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The host's database record. Copied by the module and not read: the
 * connections are opened from the connection strings of the call. */
typedef struct TConnectStr {
    const char *s1;
    const char *s2;
    const char *s3;
    const char *s4;
    int32_t i1;
    const char *s5;
    int32_t i2;
    const char *s6;
} TConnectStr;

/* The logged-in operator and organisation, in the host's field order.
 * edit_enabled and centralised are one-byte Booleans followed by three alignment
 * bytes that the host may leave with any content; the module reads the one byte. */
typedef struct TUserInfo {
    int32_t pid;                        /* person id of the operator (tr_login.pid) */
    const char *work_no;                /* operator work number (tr_person.work_no) */
    const char *user_name;              /* operator name as the host knows it */
    int32_t uid;                        /* unit id (tr_unit.uid) */
    const char *dept_name;              /* the operator's department */
    uint8_t edit_enabled;               /* non-zero: phrase maintenance allowed */
    uint8_t edit_enabled_alignment[3];  /* not read */
    int32_t orgid;                      /* organisation id of tp_flowpara and host tables */
    int32_t unit_kind;                  /* 1 retail pharmacy, 2 clinic (3 limits some lists to the unit) */
    uint8_t centralised;                /* non-zero: the organisation runs a centralised system */
    uint8_t centralised_alignment[3];   /* not read */
    int32_t run_mode;                   /* host run mode; 3 takes extra branches in two screens */
    const char *unit_code;              /* institution code of the unit ("H..." clinic) */
    const char *unit_name;              /* unit name */
    const char *face_hospital_id;       /* hospital id of the face device, when not empty */
    const char *area_code;              /* pooling-area code of the city scheme */
    const char *province_area_code;     /* area code of the provincial scheme */
    const char *cross_region_area_code; /* area code of the cross-region scheme */
} TUserInfo;

/* The layout agreed with the host: the Booleans keep the offsets that four-byte
 * fields had, and no other field moves. */
#ifdef __cplusplus
#define HTSYS_LAYOUT_ASSERT(field, offset32, offset64) \
    static_assert(offsetof(TUserInfo, field) == (sizeof(void *) == 8 ? (offset64) : (offset32)), \
                  "TUserInfo." #field " moved")
#else
#define HTSYS_LAYOUT_ASSERT(field, offset32, offset64) \
    _Static_assert(offsetof(TUserInfo, field) == (sizeof(void *) == 8 ? (offset64) : (offset32)), \
                   "TUserInfo." #field " moved")
#endif
HTSYS_LAYOUT_ASSERT(pid, 0, 0);
HTSYS_LAYOUT_ASSERT(work_no, 4, 8);
HTSYS_LAYOUT_ASSERT(user_name, 8, 16);
HTSYS_LAYOUT_ASSERT(uid, 12, 24);
HTSYS_LAYOUT_ASSERT(dept_name, 16, 32);
HTSYS_LAYOUT_ASSERT(edit_enabled, 20, 40);
HTSYS_LAYOUT_ASSERT(orgid, 24, 44);
HTSYS_LAYOUT_ASSERT(unit_kind, 28, 48);
HTSYS_LAYOUT_ASSERT(centralised, 32, 52);
HTSYS_LAYOUT_ASSERT(run_mode, 36, 56);
HTSYS_LAYOUT_ASSERT(unit_code, 40, 64);
HTSYS_LAYOUT_ASSERT(unit_name, 44, 72);
HTSYS_LAYOUT_ASSERT(face_hospital_id, 48, 80);
HTSYS_LAYOUT_ASSERT(area_code, 52, 88);
HTSYS_LAYOUT_ASSERT(province_area_code, 56, 96);
HTSYS_LAYOUT_ASSERT(cross_region_area_code, 60, 104);
#undef HTSYS_LAYOUT_ASSERT

/* Opens one screen.
 *   application      host application object; may be null (the one QApplication is used)
 *   screen           host screen object; not used
 *   caption          caption of the new screen
 *   screen_name      class name without the leading "T", any case
 *   connect_info     host database record, copied and not read
 *   main_connection  connection string of the host database
 *   query_connection second connection string for reads, or null
 *   user_info        the operator record
 *   tag              tag given to the created screen (dynamic property "tag")
 *   proc_prefix      text written before stored-procedure names
 *   container        a QWidget* to embed the screen in, or null for an MDI child
 *                    of the host main window (object or class name "TfrmMain"
 *                    or "TMain", in any case)
 *   reserved         not read
 * Nothing is returned; failures are reported to the operator in a message box. */
void exp_htsys(void *application, void *screen, const char *caption, const char *screen_name,
               TConnectStr connect_info, const char *main_connection,
               const char *query_connection, TUserInfo user_info, int32_t tag,
               const char *proc_prefix, void *container, int32_t reserved);

/* Comma-separated class names of the screens the host may open by name through
 * exp_htsys (for the host's menu). The text is owned by the module. */
const char *htsys_registered_screens(void);

typedef void (*exp_htsys_fn)(void *, void *, const char *, const char *, TConnectStr,
                             const char *, const char *, TUserInfo, int32_t, const char *,
                             void *, int32_t);

/* Event type posted to the host main window when an embedded screen closes by
 * its exit button (QEvent::User + 1029). The event is a QEvent subclass whose
 * "container" is the container widget given to exp_htsys; see host_event.h. */
#define HTSYS_CLOSE_EVENT_TYPE (1000 + 1029)

#ifdef __cplusplus
}
#endif

#endif
