// A debugger shown by a display host (TC_DEBUGGER) for a run that serves a
// CGI server: the connection and what it makes of the process.
#pragma once

// With a CGI server port above 0 and a value "host:port" (port above 0):
// connects to the display host; on success the process is its application
// host (host type 2), debugs in background mode 3 with the debugger
// requested, has a console, and the connection is the display host's
// socket for the start-up to hand over. 1 when connected, else 0 (nothing
// changed).
int Aconnect_thin_debugger(int cgi_server_port, const char *value);
