/* Export and linkage macros shared by every public header of libzakterm. */
#ifndef ZAKTERM_EXPORT_H
#define ZAKTERM_EXPORT_H

#define ZAKTERM_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZAKTERM_BEGIN_DECLS extern "C" {
#define ZAKTERM_END_DECLS }
#else
#define ZAKTERM_BEGIN_DECLS
#define ZAKTERM_END_DECLS
#endif

#endif
