// The user's machine behind the scripted display host: a file store, a
// registry tree, a printer log, and the update and sound answers. The
// framing stays main.cpp's; this part answers the requests that reach the
// user's machine.
#pragma once

#include <string>
#include <vector>

namespace peer {

using Bytes = std::vector<unsigned char>;

struct Msg {
  int code = 0, method = 0, id = 0, flag = 0;
  Bytes payload;
};

// Given by main.cpp: one message out; the next message in (1, 0 nothing
// within the time limit, -1 closed), logged like every other.
bool send(int code, int method, int id, int flag, const Bytes &payload);
int receive(Msg *m);
// A line of the peer's own in the log ("== ...").
void note(const std::string &line);

// The directory standing for the user's machine (null: none).
void set_store(const char *directory);
// Answers m when it is a request to the user's machine; false when it is
// not one (the scripted answers then apply). *alive is false once the
// connection is gone.
bool serve_user_machine(const Msg &m, bool *alive);
// The decoded fields of the user-machine messages for the log ("" when m
// is not one of them).
std::string describe(const Msg &m);

}  // namespace peer
