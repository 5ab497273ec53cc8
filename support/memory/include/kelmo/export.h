/* Export and linkage macros shared by every public header of libkelmo. */
#ifndef KELMO_EXPORT_H
#define KELMO_EXPORT_H

#define KELMO_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define KELMO_BEGIN_DECLS extern "C" {
#define KELMO_END_DECLS }
#else
#define KELMO_BEGIN_DECLS
#define KELMO_END_DECLS
#endif

/* printf-style argument checking for our variadic calls. */
#define KELMO_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))

#endif
