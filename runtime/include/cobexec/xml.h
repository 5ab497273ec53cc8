/* XML PARSE and XML GENERATE, the document routine C$XML and their status
 * items, as compiled programs and C routines reach them. */
#ifndef COBEXEC_XML_H
#define COBEXEC_XML_H

#include <stdint.h>

#include "cobexec/export.h"
#include "cobexec/libcall.h"

COBEXEC_BEGIN_DECLS

/* The routines of "$PARSEXML", "$GENXML" and "C$XML". */
COBEXEC_API int c_parse_xml(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);
COBEXEC_API int c_gen_xml(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);
COBEXEC_API int c_read_xml(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);

/* The status items, one of each per process: XML-CODE (32-bit, 0 no
 * error), XML-EVENT (30 characters, the event name filled with spaces,
 * then a zero byte) and XML-TEXT-LEN$ (64-bit unsigned, the current event
 * text's length in bytes). */
#define XML_EVENT_SIZE 30
COBEXEC_API int32_t *Axmlparse_get_xml_code(void);
COBEXEC_API char *Axmlparse_get_xml_event(void);
COBEXEC_API uint64_t *Axmlparse_get_xml_text_len(void);

COBEXEC_END_DECLS

#endif
