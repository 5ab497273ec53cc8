// The configuration store's internal interface, shared by the store, the
// getters and setters, the environment calls and the file reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelmo/config.h"

namespace kelmo::config {

// Set flag bits.
constexpr unsigned char kShowChanges = 1;
constexpr unsigned char kCollectStats = 2;
constexpr unsigned char kInUse = 4;

constexpr unsigned int kBlockSize = 1024;

// One entry of a set's name index: a variable's handle and the hash of its
// name (0 handle: free).
struct IndexSlot {
  AHandle handle;
  uint32_t hash;
};

struct ACSet {
  IndexSlot *slots;       // name -> ACVariable handle, open addressing
  unsigned int nslots;    // a power of two, or 0 before the first variable
  unsigned int used;      // slots holding a variable
  std::size_t longest;    // no name entered was longer (bytes)
  AHandle copyFiles;      // NUL-separated names of "!COPY" files, or 0
  unsigned char **blocks; // storage blocks of kBlockSize bytes
  unsigned int offset;    // next free byte in the current block
  int block;              // current block, -1 before the first
  int capacity;           // entries of `blocks`
  unsigned char flags;
};

// Starts the store when needed; false when it cannot start.
bool started();
// Whether the store is running now (without starting it).
bool running();
// The set in use of that number, or null.
ACSet *set_of(int set);
bool shows(const ACSet *s);

// The name index (index.cpp). A set holds each name once; the index keeps
// no names of its own but compares with the variables' names.
AHandle index_find(const ACSet *s, const char *name);
// Enters or replaces the handle for the name; false when memory runs out.
bool index_put(ACSet *s, const char *name, AHandle h);
// Makes room for `more` new names at once, so that a table of definitions
// does not double the index step by step; false when memory runs out (the
// index then grows name by name as before).
bool index_reserve(ACSet *s, unsigned int more);
// Takes the name out; its handle, or 0 when it was not there.
AHandle index_remove(ACSet *s, const char *name);
void index_free(ACSet *s);

// The variable of that name in the set, or null; counts nothing.
ACVariable *lookup(ACSet *s, const char *name);
AHandle lookup_handle(ACSet *s, const char *name);
ACVariable *variable(AHandle h);
// Frees a variable that is no longer in its set's tree.
void destroy(AHandle h);

// Calls fn for every variable of the set in name order, over a snapshot so
// that fn may change the set.
using VisitFn = void (*)(AHandle, ACVariable *, void *);
void visit(ACSet *s, VisitFn fn, void *arg);
template <typename F>
void for_each(ACSet *s, F f) {
  visit(
      s, [](AHandle h, ACVariable *v, void *a) { (*static_cast<F *>(a))(h, v); }, &f);
}

// Calls fn, as for_each does, for the variables of the set whose names the
// process environment holds (as getenv finds them), in name order.
void visit_environment(ACSet *s, VisitFn fn, void *arg);
template <typename F>
void for_each_in_environment(ACSet *s, F f) {
  visit_environment(
      s, [](AHandle h, ACVariable *v, void *a) { (*static_cast<F *>(a))(h, v); }, &f);
}

// Marks a variable whose value is a secret (a key, a seed): the store never
// shows its text when it reports changes. Returns false when it is unknown.
bool mark_secret(const char *name, int set);

// Changes the kind, dropping storage carved for another width.
void set_kind(ACVariable *v, long kind);
// Calls the change routine.
void tell(ACVariable *v, long number, int show);
int32_t default_number(const ACVariable *v);
// The stored number read in the variable's own kind; storage must exist.
int32_t read_storage(const ACVariable *v);
// Copies a text into a string kind's storage.
void copy_string_storage(ACSet *s, ACVariable *v, const char *text);
// The next buffer of Agetenv's ring, grown to n bytes; null on failure.
char *env_buffer(unsigned int n);
// A new user-defined variable of the kind with the text (null: no value), or
// null when memory runs out.
ACVariable *make_user_variable(ACSet *s, const char *name, long kind, const char *text);
// Replaces the value text (null removes it); false when memory runs out.
bool set_text(ACVariable *v, const char *text);
const char *text_of(const ACVariable *v);
// Drops the lines the file gave the variable.
void drop_lines(ACVariable *v);
// Adds one piece to the variable's lines.
bool add_line(ACVariable *v, const char *text);
// Applies the value text: converts, stores, writes the indicator, tells the
// change routine and traces.
void apply(ACSet *s, ACVariable *v);
// The variable's storage, carved from the set's blocks when missing.
unsigned char *storage_for(ACSet *s, ACVariable *v);
// Writes a number into the storage and the indicator by the variable's kind.
void store_number(ACSet *s, ACVariable *v, int32_t number);
void write_indicator(const ACVariable *v, int32_t number);

// Text to number as the numeric kinds read it. `warn` gives the keyword
// warning on the error output.
int32_t text_to_number(const char *text, long kind, const ACKeyword *keywords, long count,
                       bool warn);
// The number part alone ("64k", "5-", "+7").
int32_t parse_number(const char *text);

// Base-64 of the store's own alphabet.
unsigned int base64_encoded_length(unsigned int bytes);
void base64_encode(const unsigned char *bytes, unsigned int n, char *out);
// Decodes `n` characters; out has room for 3 * ceil(n / 4) bytes.
unsigned int base64_decode(const char *text, unsigned int n, unsigned char *out);

// Writes the statistics report of the set.
void write_statistics(ACSet *s);

}  // namespace kelmo::config
