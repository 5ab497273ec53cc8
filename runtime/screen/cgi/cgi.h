// CGI input, external forms, HTML messages and the server extension: what
// the interpreter, start-up, shut-down and the library routines call.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "cobexec/export.h"
#include "cobexec/libcall.h"

extern "C" {
// The request input: its text (NUL-ended), length and capacity. Loaded once
// per run from the environment and standard input, or filled by each
// server-extension receive.
extern char *ACGIInputBuffer;
extern int ACGIInputLength;
extern int ACGIInputBufferSize;

// The value of the occurrence-th request field called name into out,
// space-filled: its length without trailing spaces, 0 for a field without
// a value (out unchanged), -1 when there is none (out unchanged).
COBEXEC_API int AgetCGI(const char *name, int name_length, char *out, int out_length, int occurrence);
// Ext2 39, 40, 41: opA is the item (or the form's name); opB the item's
// form name for Aext_form_item.
COBEXEC_API void Aext_form_item(int distance);
COBEXEC_API void Aext_form_display(void);
COBEXEC_API void Aext_form_accept(void);
// The CGI header, at most once per run.
COBEXEC_API void Acgi_header(void);
}

// The server extension. ACSEConnect: 1 connected; ACSEBufferAppend: 0 when
// the buffer cannot grow; ACSESend: 0, -4 or -7; ACSEWaitForInput: the
// next message's length, -1, -5 or -7; ACSEReceive: 0, -2 or -5.
int ACSEBufferAppend(const void *data, int length);
int ACSESend(const void *data, int length);
int ACSEWaitForInput(int seconds);
int ACSEReceive(void *target, int length);

// The page's output: the server-extension buffer while the runtime serves
// one, else the standard output.
void Acgi_write(const char *data, size_t length);
// Forgets what was loaded and written (tests run several requests).
void Acgi_reset_for_tests(void);
void Acgi_reset_forms_for_tests(void);
void Acse_reset_for_tests(void);

// The library routines.
int c_getcgi(const char *name, int argc, ArgumentDescriptor *args, int);
int Ac_server_extension(const char *name, int argc, ArgumentDescriptor *args, int);
int w_ng_component(const char *name, int argc, ArgumentDescriptor *args, int);

// Ext2 39, 40 and 41 with their main operand x.
void Aext_form_ext2(int code, uint32_t x);

// The components of the HTML5 rendering client (ngcomp.cpp). The client
// check ends the run on any other client; the others return 0 (the
// progress bar's create: the handle) or -1 to -7.
void ngcomp__check_client(const char *routine);
int ngcomp__basic(int component, char *answer, const char *routine, ArgumentDescriptor *json);
int ngcomp__progressbar(char *answer, const char *routine, int argc, ArgumentDescriptor *args);
void Angcomp_reset_for_tests(void);
