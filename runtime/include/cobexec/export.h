/* Export and linkage macros shared by every public header of libcobexec. */
#ifndef COBEXEC_EXPORT_H
#define COBEXEC_EXPORT_H

#define COBEXEC_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define COBEXEC_BEGIN_DECLS extern "C" {
#define COBEXEC_END_DECLS }
#else
#define COBEXEC_BEGIN_DECLS
#define COBEXEC_END_DECLS
#endif

#endif
