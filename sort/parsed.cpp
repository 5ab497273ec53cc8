// The grammar actions: each checks its values as they arrive, reports every
// problem at the token concerned and stores the value as read, so that one
// statement yields all its messages; a command with a reported problem does
// not run.
#include "sort/parsed.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/array.h"
#include "kelmo/icuwrap.h"
#include "sort/driver.h"
#include "sort/engine.h"
#include "sort/filter.h"
#include "sort/messages.h"
#include "sort/trace.h"

namespace zaksort {
namespace {

// Builds a SortCommand from the token texts of a statement and runs it at the end. begin_command
// puts a new command in parse_state; field actions add to its array, and each USE or GIVE file is
// linked to a list and becomes the current file, which the organization, record and key actions
// then fill in. Later checks use values stored earlier, such as the minimum record length, so the
// order of the actions matters. The number given to report_command_error counts words back from
// the newest, which is 0. end_command checks, runs and frees the command.
constexpr const char *kSource = "sort/parsed.c";
// Owns the word handed to set_converter_name until another replaces it or parser_cleanup releases
// it.
char *g_converter_name = nullptr;

void release(char *text) { Afree(text, kSource, __LINE__, nullptr); }

bool is_national(int type) {
  switch (type) {
    case DATA_TYPE_NCH: case DATA_TYPE_NLI: case DATA_TYPE_NLS:
    case DATA_TYPE_NNU: case DATA_TYPE_NTI: case DATA_TYPE_NTS:
      return true;
    default:
      return false;
  }
}

// No national type is in this list, so add_field_spec reports each of them as unsupported before
// it sets has_national.
bool accepted_in_fields(int type) {
  switch (type) {
    case DATA_TYPE_BI: case DATA_TYPE_C5: case DATA_TYPE_C6: case DATA_TYPE_CH:
    case DATA_TYPE_CX: case DATA_TYPE_FL: case DATA_TYPE_LI: case DATA_TYPE_LS:
    case DATA_TYPE_NU: case DATA_TYPE_PD: case DATA_TYPE_S5: case DATA_TYPE_SB:
    case DATA_TYPE_TI: case DATA_TYPE_TS:
      return true;
    default:
      return false;
  }
}

// Reads a decimal number; false when the text is empty, has more after it,
// or names more than any position, length or size of a record can be (the
// checks that follow add such numbers: they must not overflow).
bool read_decimal(int64_t *value, const char *text) {
  char *end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  long long v = std::strtoll(text ? text : "", &end, 10);
  const bool in_range = errno != ERANGE && v >= -kMaxDecimal && v <= kMaxDecimal;
  *value = in_range ? v : 0;
  // The value is set even on failure: "12x" leaves 12, "abc" and "3000000000" leave 0. Callers go
  // on with it, so unreadable text usually draws a range message as well.
  return text && *text && end != text && *end == '\0' && in_range;
}

void append_failed() {
  if (!parse_state.memory_failure_reported) report_memory_failure();
}

SortCommand *command() { return parse_state.current_command; }
FileSpec *current_file() { return command() ? command()->current_file_spec : nullptr; }

// The key list check: one primary key first, then alternates and segments,
// each within the minimum record length and within the library's limits on
// keys, segments per key and bytes per key.
bool key_list_valid(const FileSpec *f) {
  unsigned count = Array_count(f->key_spec_array);
  int keys = 0, segments = 0;
  int64_t key_bytes = 0;
  for (unsigned i = 0; i < count; ++i) {
    const KeySpec &k = f->key_spec_array[i];
    if (i == 0 ? (k.type != KEY_TYPE_PRIMARY && k.type != KEY_TYPE_PRIMARY_DUPS)
               : (k.type != KEY_TYPE_ALTERNATE && k.type != KEY_TYPE_ALTERNATE_DUPS &&
                  k.type != KEY_TYPE_SEGMENT))
      return false;
    // Offsets are zero-based here, so the sum is the position just past the key. A key at position
    // 5 with length 10 has offset 4 and ends at 14: a minimum of 14 passes, 13 does not.
    if (k.offset + k.length > f->rec_spec.min) return false;
    if (k.type == KEY_TYPE_SEGMENT) {
      ++segments;
      key_bytes += k.length;
    } else {
      ++keys;
      // The key itself counts as its first segment, so at most 15 segment entries may follow it.
      // Its bytes add up the same way: a key of 200 with a segment of 60 makes 260 and exceeds the
      // limit of 250.
      segments = 1;
      key_bytes = k.length;
    }
    if (keys > kMaxKeys || segments > kMaxKeySegments || key_bytes > kMaxKeyBytes) return false;
  }
  return true;
}

bool check_file_list(SortCommand *c, AList *list) {
  bool ok = true;
  for (AListNode *n = list ? list->first : nullptr; n; n = n->next) {
    FileSpec *f = static_cast<FileSpec *>(n->data);
    if (f->org == FILE_ORG_INDEXED && !f->key_spec_array) {
      report_command_error(1, msg::kNoKeys, {f->name});
      ok = false;
    }
    if (f->org == FILE_ORG_LINE_SEQUENTIAL && c->has_national) {
      // This does not make the result false; the flag itself keeps end_command from running the
      // command, and it also limits the message to one.
      if (!parse_state.unicode_reported) {
        report_command_error(0, msg::kUnicode);
        parse_state.unicode_reported = true;
      }
      if (c->has_non_national) {
        report_command_error(1, msg::kNationalMix);
        ok = false;
      }
    }
  }
  return ok;
}

}  // namespace

void set_char_ascii() { char_mode = CHAR_MODE_ASCII; }
// EBCDIC characters bring EBCDIC signs with them, while set_char_ascii leaves the signs alone.
// ASCII characters with EBCDIC signs therefore need set_sign_ebcdic after this or by itself.
void set_char_ebcdic() {
  char_mode = CHAR_MODE_EBCDIC;
  sign_mode = SIGN_MODE_EBCDIC;
}
// ASCII signs force ASCII characters, so none of these four setters can leave EBCDIC characters
// combined with ASCII signs.
void set_sign_ascii() {
  sign_mode = SIGN_MODE_ASCII;
  char_mode = CHAR_MODE_ASCII;
}
void set_sign_ebcdic() { sign_mode = SIGN_MODE_EBCDIC; }

void set_national_alphabet(char *word) {
  national_alphabet = static_cast<NationalAlphabet>(lookup_national_alphabet(word));
  if (national_alphabet == NATIONAL_ALPHABET_UNDEFINED)
    report_command_error(0, msg::kNationalAlphabet, {word});
  release(word);
}

void set_converter_name(char *word) {
  // The same name again keeps the stored text and does not set the converter a second time; the
  // new copy must still be released, since this function owns it.
  if (g_converter_name && word && std::strcmp(g_converter_name, word) == 0) {
    release(word);
    return;
  }
  release(g_converter_name);
  g_converter_name = word;
  if (word && AicuIsLoaded()) AicuSetCnv(word);
}

const char *converter_name() { return g_converter_name; }

void parse_decimal(int64_t *destination, const char *text, int k) {
  if (!read_decimal(destination, text)) report_command_error(k, msg::kBadDecimal, {text ? text : ""});
}

void begin_command(CommandType type) {
  dump_modes(char_mode, sign_mode, national_alphabet);
  // A command left over would only come from a statement the parser did
  // not finish; the grammar ends every statement before the next begins.
  sort_command_free(parse_state.current_command);
  parse_state.current_command = sort_command_new(type);
  // Lets end_command run check_command for this command unless something has already done so.
  parse_state.command_checked = false;
}

void add_field_spec(char *offset_text, char *length_text, char *type_word, char *order_word) {
  trace_parsed("parsed: field spec = %s %s %s %s\n", offset_text, length_text, type_word, order_word);
  int64_t offset = 0, length = 0;
  parse_decimal(&offset, offset_text, 3);
  parse_decimal(&length, length_text, 2);
  release(offset_text);
  release(length_text);
  // Positions count from 1 in the language and from 0 in the stored spec, hence the subtraction
  // when the field is built below.
  if (offset < 1) report_command_error(3, msg::kFieldOffset, {static_cast<long long>(offset)});
  if (length < 1) report_command_error(2, msg::kFieldLength, {static_cast<long long>(length)});
  int type = lookup_data_type(type_word);
  int direction = lookup_direction(order_word);
  if (type == DATA_TYPE_UNDEFINED) report_command_error(1, msg::kDataType, {type_word});
  SortCommand *c = command();
  if (accepted_in_fields(type)) {
    if (c) c->has_non_national = 1;
  } else {
    report_command_error(1, msg::kUnsupportedType, {type_word});
    if (type == DATA_TYPE_NCH && !parse_state.unicode_reported) {
      report_command_error(1, msg::kUnicode);
      parse_state.unicode_reported = true;
    }
    if (is_national(type)) {
      if (length % 4 != 0) report_command_error(2, msg::kNationalField, {4});
      if (c) c->has_national = 1;
    } else if (c) {
      c->has_non_national = 1;
    }
  }
  if (direction == DIRECTION_UNDEFINED) report_command_error(0, msg::kOrder, {order_word});
  release(type_word);
  release(order_word);
  // A field with reported errors is stored all the same, so that later checks can go on; only a
  // missing command or array drops it.
  if (!c || !c->field_spec_array) return;
  FieldSpec f{offset - 1, length, static_cast<DataType>(type), static_cast<Direction>(direction)};
  void *grown = ARRAY_insert(c->field_spec_array, &f, -1, kSource, __LINE__);
  if (!grown) {
    ARRAY_free(c->field_spec_array, kSource, __LINE__);
    append_failed();
  }
  // The insert may return another address, so the result must replace the old pointer. After a
  // failure it is null, which removes the freed array from the command and makes later fields
  // return early.
  c->field_spec_array = static_cast<FieldSpec *>(grown);
}

void add_file_spec(char *path, AList *list) {
  SortCommand *c = command();
  if (!c || !list) {
    release(path);
    return;
  }
  auto *f = static_cast<FileSpec *>(
      Amalloc(sizeof(FileSpec), 0, kSource, __LINE__, "sort file spec structure", nullptr));
  if (!f) {
    release(path);
    append_failed();
    return;
  }
  f->name = path;
  f->org = FILE_ORG_SEQUENTIAL;
  f->rec_spec = {RECORD_FORMAT_UNDEFINED, 0, 0};
  // A file starts with the organization, record format and keys of the one before it, and the
  // first GIVE file takes those of the last USE file. Clauses that follow overwrite them.
  if (const FileSpec *prev = c->current_file_spec) {
    f->org = prev->org;
    f->rec_spec = prev->rec_spec;
    if (prev->key_spec_array) {
      // A copy, so that each file owns its keys; the inherited mark tells add_key_spec to discard
      // them once the file names a key of its own.
      f->key_spec_array = static_cast<KeySpec *>(ARRAY_copy(prev->key_spec_array, kSource, __LINE__));
      if (!f->key_spec_array) {
        file_spec_free(f);
        append_failed();
        return;
      }
      f->keys_inherited = 1;
    }
  }
  if (!L_LINK(f, list, L_AT_END, kSource, __LINE__, nullptr)) {
    file_spec_free(f);
    append_failed();
    return;
  }
  // Set only after the link succeeded, so the current file is always one that a list holds.
  c->current_file_spec = f;
}

namespace {
void begin_file(char *path, bool use) {
  trace_parsed(use ? "parsed: USE %s\n" : "parsed: GIVE %s\n", path);
  if (path && path[0] == '"') {
    // Drop the outer quotes; two quotes inside stand for one.
    std::size_t len = std::strlen(path);
    std::size_t out = 0;
    // The text shrinks in place, as out never passes i. For "a""b" the loop copies a, copies one
    // quote and skips its twin, then copies b, giving a"b. The i + 2 test keeps the closing quote
    // from being taken as the second of a pair.
    for (std::size_t i = 1; i + 1 < len; ++i) {
      path[out++] = path[i];
      if (path[i] == '"' && path[i + 1] == '"' && i + 2 < len) ++i;
    }
    path[out] = '\0';
  }
  SortCommand *c = command();
  add_file_spec(path, c ? (use ? c->use_files_list : c->give_files_list) : nullptr);
}
}  // namespace

void begin_use_file(char *path) { begin_file(path, true); }
void begin_give_file(char *path) { begin_file(path, false); }

void end_use_file() {
  FileSpec *f = current_file();
  // An inherited format is enough, so a file without a record clause passes when the one before it
  // had a valid format.
  if (f && f->rec_spec.format == RECORD_FORMAT_UNDEFINED) report_command_error(1, msg::kUndefinedFormat);
}

void set_file_org(char *word) {
  trace_parsed("parsed: file_org = %s\n", word);
  int org = lookup_file_org(word);
  FileSpec *f = current_file();
  if (f) f->org = static_cast<FileOrg>(org);
  if (org == FILE_ORG_UNDEFINED) report_command_error(0, msg::kFileOrg, {word});
  // Any organization but indexed drops the keys, inherited or not, as when a sequential file
  // follows an indexed one. The pointer must become null because check_file_list takes a non-null
  // array as keys present.
  if (f && org != FILE_ORG_INDEXED && f->key_spec_array) {
    ARRAY_free(f->key_spec_array, kSource, __LINE__);
    f->key_spec_array = nullptr;
    f->keys_inherited = 0;
  }
  release(word);
}

void set_rec_spec(char *format_word, char *min_text, char *max_text) {
  trace_parsed("parsed: rec_spec = %s %s %s\n", format_word, min_text ? min_text : "<NULL>", max_text);
  // An omitted minimum moves the words before it one place nearer the end: the format is at 2 with
  // a minimum and at 1 without, and the record word stands one further back.
  const int at_format = min_text ? 2 : 1;
  const int at_record = at_format + 1;
  int64_t min = 0, max = 0;
  if (min_text) parse_decimal(&min, min_text, 1);
  if (!read_decimal(&max, max_text)) report_command_error(0, msg::kBadDecimal, {max_text ? max_text : ""});
  if (min_text) {
    if (min < 1) report_command_error(1, msg::kMinLength, {static_cast<long long>(min)});
    if (max < 1 || max < min) report_command_error(0, msg::kMaxLength, {static_cast<long long>(max)});
  } else if (max < 1) {
    report_command_error(0, msg::kMaxLength, {static_cast<long long>(max)});
  }
  release(min_text);
  release(max_text);
  int format = lookup_record_format(format_word);
  FileSpec *f = current_file();
  if (f) {
    f->rec_spec.format = static_cast<RecordFormat>(format);
    f->rec_spec.max = max;
    // A single length serves as both limits. A minimum of 0 or an unreadable one counts as omitted
    // here and in the format checks below, though its own messages have already been given.
    f->rec_spec.min = min != 0 ? min : max;
  }
  if (format == RECORD_FORMAT_UNDEFINED) report_command_error(at_format, msg::kRecordFormat);
  if (format == RECORD_FORMAT_FIXED && min != 0) report_command_error(0, msg::kFixedMinMax);
  if (format == RECORD_FORMAT_VARIABLE && min == 0) report_command_error(0, msg::kVariableNoMin);
  SortCommand *c = command();
  if (c && f) {
    unsigned n = Array_count(c->field_spec_array);
    for (unsigned i = 0; i < n; ++i) {
      const FieldSpec &fs = c->field_spec_array[i];
      // Fields must fit the shortest record. One at position 11 with length 10 is stored with
      // offset 10 and ends at 20, so a minimum of 20 passes and 19 does not; one message covers
      // all fields.
      if (fs.offset + fs.length > f->rec_spec.min) {
        report_command_error(at_record, msg::kRecordFields);
        break;
      }
    }
    if (f->org == FILE_ORG_LINE_SEQUENTIAL && c->has_national) {
      if (format == RECORD_FORMAT_VARIABLE && f->rec_spec.min % 4 != 0)
        report_command_error(1, msg::kNationalMin, {4});
      if (f->rec_spec.max % 4 != 0) report_command_error(0, msg::kNationalMax, {4});
    }
  }
  release(format_word);
}

void begin_key_specs() {
  FileSpec *f = current_file();
  // Only reports: add_key_spec still stores the keys that follow, so their own errors appear too.
  if (f && f->org != FILE_ORG_INDEXED) report_command_error(0, msg::kKeyNotIndexed);
}

void add_key_spec(char *offset_text, char *length_text, char *type_word) {
  trace_parsed("parsed: key_spec = %s %s %s\n", offset_text, length_text, type_word);
  int64_t offset = 0, length = 0;
  parse_decimal(&offset, offset_text, 2);
  parse_decimal(&length, length_text, 1);
  release(offset_text);
  release(length_text);
  if (offset < 1) report_command_error(2, msg::kKeyOffset, {static_cast<long long>(offset)});
  if (length < 1) report_command_error(1, msg::kKeyLength, {static_cast<long long>(length)});
  int type = lookup_key_type(type_word);
  if (type == KEY_TYPE_UNDEFINED) report_command_error(0, msg::kKeyType, {type_word});
  release(type_word);
  FileSpec *f = current_file();
  if (!f) return;
  if (!f->key_spec_array) {
    AArrayDesc desc{sizeof(KeySpec), 4, 0, "key spec array"};
    f->key_spec_array = static_cast<KeySpec *>(ARRAY_new(&desc, kSource, __LINE__));
    if (!f->key_spec_array) {
      append_failed();
      return;
    }
  } else if (f->keys_inherited) {
    // The first key a file names replaces the whole inherited list; clearing the mark lets the
    // next ones append.
    Array_clear(f->key_spec_array);
    f->keys_inherited = 0;
  }
  KeySpec k{offset - 1, length, static_cast<KeyType>(type)};
  void *grown = ARRAY_insert(f->key_spec_array, &k, -1, kSource, __LINE__);
  if (!grown) {
    ARRAY_free(f->key_spec_array, kSource, __LINE__);
    f->key_spec_array = nullptr;
    append_failed();
    return;
  }
  f->key_spec_array = static_cast<KeySpec *>(grown);
  // The whole list is checked after each key against the minimum record length, so the record
  // clause must come first. A bad entry stays in the list and is reported again with each further
  // key.
  if (!key_list_valid(f)) report_command_error(2, msg::kKeySpec);
}

bool check_command(SortCommand *c) {
  parse_state.command_checked = true;
  if (!c) return false;
  // Both results are taken before they are combined, so that a problem in the USE files does not
  // hide messages about the GIVE files.
  bool use_ok = check_file_list(c, c->use_files_list);
  bool give_ok = check_file_list(c, c->give_files_list);
  c->national_line_sequential = 0;
  if (c->has_national) {
    bool any_ls = false, any_other = false;
    for (AList *list : {c->use_files_list, c->give_files_list}) {
      for (AListNode *n = list->first; n; n = n->next) {
        if (static_cast<FileSpec *>(n->data)->org == FILE_ORG_LINE_SEQUENTIAL)
          any_ls = true;
        else
          any_other = true;
      }
    }
    // With national fields the files must be all line sequential or all of other kinds, counted
    // over both lists; only the first case sets national_line_sequential.
    if (any_ls && any_other) {
      report_command_error(1, msg::kNationalLsMix);
      return false;
    }
    if (any_ls) c->national_line_sequential = 1;
  }
  return use_ok && give_ok;
}

void end_command() {
  SortCommand *c = command();
  if (c && c->give_files_list->count == 0) report_command_error(1, msg::kNoGive);
  if (!parse_state.command_checked) check_command(c);
  dump_command(c);
  // The decision rests on these flags, not on check_command's result, and none of the actions here
  // clears them between commands.
  bool blocked = parse_state.error_seen || parse_state.memory_failure_reported ||
                 parse_state.unicode_reported || !c;
  // A blocked command never reaches run_command. One that ran and failed gets no "not run"
  // message, but both cases set exit status 1.
  if (blocked || !run_command(c)) {
    if (blocked && !parse_state.not_run_reported) {
      print_message(msg::kNotRun);
      parse_state.not_run_reported = true;
    }
    set_exit_status(1);
  }
  sort_command_free(c);
  // begin_command and parser_cleanup free whatever is current, so a pointer left here would be
  // freed twice.
  parse_state.current_command = nullptr;
}

bool parser_init() { return true; }

void parser_cleanup() {
  if (AicuIsLoaded()) AicuExit();
  release(g_converter_name);
  g_converter_name = nullptr;
  filter_reset();
  // A command is still current when parsing stopped before its end_command; its files are closed
  // first, because freeing the command gives up the specs that describe them.
  if (SortCommand *c = parse_state.current_command) {
    close_give_files(c);
    close_use_files(c);
    sort_command_free(c);
    parse_state.current_command = nullptr;
  }
}

}  // namespace zaksort
