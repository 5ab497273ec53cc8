/* Fetching a document over plain HTTP/1.0 into a temporary file. */
#ifndef KELMO_URLFETCH_H
#define KELMO_URLFETCH_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* One GET of url ("Accept: text/xml") on a client connection of the socket
 * layer; the body goes into a new temporary file "AX....xml" in the default
 * temporary directory. The URL is read from its sixth character on: an
 * optional decimal port (default 80), then, past any ":" and "/", the host
 * up to the next "/", and the path from there ("/" when there is none).
 *
 * Returns the file name in a new block that the caller frees with Afree, or
 * null on failure: file error 14 for a URL of 32767 characters or more;
 * file error 19 with the internal file error set to the status code for a
 * status other than 200, 201, 203 or 205; file error 19 with internal file
 * error 23 when the temporary file cannot be made or written; file error 19
 * with internal file error 0 when the response ends early (before its empty
 * line, or with a body shorter than its Content-Length). A URL holding a
 * control character or a blank, or naming no host, and a connection that
 * fails leave the reason in the socket layer's last error. */
KELMO_API char *AGS_file_from_url(const char *url);

KELMO_END_DECLS

#endif
