// Trace levels, the level line and the two dumps of the command language.
// Every piece marked "stamped" in the formats begins with the time stamp.
#include "sort/trace.h"

#include <cstdarg>
#include <cstdio>

#include "kelmo/array.h"
#include "kelmo/lstream.h"
#include "sort/driver.h"

namespace zaksort {

// Writes the trace output of the command language as text to the current output stream. The public
// functions set and show the level or walk a parsed command, and hand their lines to stamped,
// which puts a time stamp in front, or to put, which continues a line already begun. dump_modes,
// dump_command and trace_parsed test their bit of trace_level first; dump_file_list and the
// expression helpers do not, and rely on dump_command having done so. Nested values are framed in
// angle brackets, so the last element of a list also closes the frame its caller opened.
uint32_t trace_level = 0;

namespace {

const char kIndent[] = "        ";       // 8 blanks
const char kIndent2[] = "            ";  // 12 blanks

// The format takes one argument, the bit itself, which is printed back in hexadecimal.
struct BitName {
  uint32_t bit;
  const char *format;
};
// The order of the rows is the order in the level line. A new trace bit needs a row here, or the
// line shows it only within the total value.
const BitName kBits[] = {
    {TRACE_GENERAL, " <general=0x%04x>"},   {TRACE_IMPORT_EXPORT, " <import/export=0x%04x>"},
    {TRACE_COMPARE, " <compare=0x%04x>"},   {TRACE_CONVERT, " <convert=0x%04x>"},
    {TRACE_BUFFER, " <buffer=0x%04x>"},     {TRACE_COMMAND, " <command=0x%04x>"},
    {TRACE_MODES, " <modes=0x%04x>"},       {TRACE_PARSER, " <parser=0x%04x>"},
    {TRACE_LEXER, " <lexer=0x%04x>"},
};

// A stamped piece: the time stamp, then the text.
void stamped(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer, so text past 4,095 characters is cut, a closing line feed included.
// The stamp goes out first; a caller that continues a line uses put instead, or a second stamp
// would land in the middle of it.
void stamped(const char *format, ...) {
  trace_time_stamp();
  va_list ap;
  va_start(ap, format);
  char buf[4096];
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  os_fputs(buf, output_stream());
}

void put(const char *text) { os_fputs(text, output_stream()); }

// Turns a missing name into an empty text, since the result goes to a %s, which must not get a
// null pointer.
const char *type_name(int code) {
  const char *n = data_type_name(code);
  return n ? n : "";
}

// A region takes one more line with offset, length and type. A constant takes a line for its kind
// and one for its value. For other operand types the heading is the whole output.
void dump_operand(const FilterExprOperand &op) {
  stamped("%s         %s:\n", kIndent, operand_type_name(op.type));
  if (op.type == FILTER_EXPR_OPERAND_TYPE_REGION) {
    stamped("%s%s %d, %d, %s", kIndent, kIndent2, static_cast<int>(op.offset),
            static_cast<int>(op.length), type_name(op.data_type));
    put("\n");
    return;
  }
  if (op.type != FILTER_EXPR_OPERAND_TYPE_CONSTANT) return;
  stamped("%s%s %s:\n", kIndent, kIndent2, constant_type_name(op.constant_type));
  stamped("%s%s    ", kIndent, kIndent2);
  void *out = output_stream();
  if (op.constant_type == CONSTANT_TYPE_STRING) {
    put(" \"");
    // Written by its length, so the text needs no terminator and may hold NUL bytes.
    if (op.text) os_fwrite(op.text, 1, static_cast<long>(op.text_length), out);
    put("\"");
  } else if (op.constant_type == CONSTANT_TYPE_UTF8) {
    // The bytes are shown as escapes, which keeps the trace readable whatever the terminal's
    // character set: the two bytes C3 A9 appear as \xc3\xa9.
    put(" \"");
    for (int64_t i = 0; op.text && i < op.text_length; ++i)
      os_fprintf(out, "\\x%02x", static_cast<unsigned char>(op.text[i]));
    put("\"");
  } else {
    // The sign is printed apart from the magnitude, so -123 in two bytes reads -0x007b. The second
    // loop bound keeps a wrong value_length from running past the array.
    os_fprintf(out, " %s0x", op.number.sign < 0 ? "-" : "");
    for (int i = 0; i < op.number.value_length && i < kNumericValueBytes; ++i)
      os_fprintf(out, "%02x", op.number.value[i]);
    if (op.constant_type == CONSTANT_TYPE_BINARY_CONSTANT) {
      put(" (ignore mask: 0x");
      // The mask has no length of its own; it is as long as the number it belongs to.
      for (int i = 0; i < op.number.value_length && i < kNumericValueBytes; ++i)
        os_fprintf(out, "%02x", op.ignore_mask[i]);
      put(")");
    }
  }
  put("\n");
}

void dump_expr(const FilterExpr &e, bool last) {
  stamped("%s     <%s:\n", kIndent, filter_expr_type_name(e.type));
  switch (e.type) {
    case FILTER_EXPR_TYPE_OPERAND:
      dump_operand(e.left);
      dump_operand(e.right);
      stamped("%s         %s", kIndent, comparison_operator_name(e.comparison));
      break;
    case FILTER_EXPR_TYPE_BOOLEAN:
      stamped("%s         %s", kIndent, boolean_operator_name(e.boolean_operator));
      break;
    case FILTER_EXPR_TYPE_RESULT:
      stamped("%s         %s", kIndent, e.result ? "TRUE" : "FALSE");
      break;
    default:
      break;
  }
  // The second bracket after the last expression closes the filter specification that dump_command
  // opened with "<type:".
  put(last ? ">>\n" : ">\n");
}

}  // namespace

void set_trace_level(uint32_t level) {
  // Setting the level already in force writes nothing. Otherwise the level is stored before the
  // dump, which reads the global and not the argument.
  if (level == trace_level) return;
  trace_level = level;
  dump_trace_level();
}

// A level of 0x0120 gives "trace level: 0x0120 <command=0x0020> <lexer=0x0100>"; level 0 gives the
// number alone.
void dump_trace_level() {
  stamped("trace level: 0x%04x", trace_level);
  for (const BitName &b : kBits)
    if (trace_level & b.bit) os_fprintf(output_stream(), b.format, b.bit);
  put("\n");
}

void dump_modes(CharMode cm, SignMode sm, NationalAlphabet alphabet) {
  if (!(trace_level & TRACE_MODES)) return;
  stamped("mode dump:\n");
  stamped("    CHAR mode = %s\n", char_mode_name(cm));
  stamped("    SIGN mode = %s\n", sign_mode_name(sm));
  stamped("    NATIONAL-ALPHABET = %s\n", national_alphabet_name(alphabet));
}

void dump_file_list(const AList *list) {
  // A null list prints nothing, so a command without USE or GIVE files leaves just the heading.
  for (const AListNode *n = list ? list->first : nullptr; n; n = n->next) {
    const FileSpec *f = static_cast<const FileSpec *>(n->data);
    stamped("%s<name: \"%s\",\n", kIndent, f->name ? f->name : "");
    stamped("%s org: %s,\n", kIndent, file_org_name(f->org));
    stamped("%s rec_spec:\n", kIndent);
    stamped("%s     <format: %s,\n", kIndent, record_format_name(f->rec_spec.format));
    if (f->rec_spec.format == RECORD_FORMAT_FIXED) {
      stamped("%s      max: %d>", kIndent, static_cast<int>(f->rec_spec.max));
    } else {
      stamped("%s      min: %d, max: %d>", kIndent, static_cast<int>(f->rec_spec.min),
              static_cast<int>(f->rec_spec.max));
    }
    // Without keys the file's frame is closed here; with keys the last one closes it with a second
    // bracket.
    if (!f->key_spec_array) {
      put(">\n");
      continue;
    }
    put("\n");
    stamped("%s key_spec_array:\n", kIndent);
    unsigned count = Array_count(f->key_spec_array);
    for (unsigned i = 0; i < count; ++i) {
      const KeySpec &k = f->key_spec_array[i];
      stamped("%s     <offset: %d, length: %d,\n", kIndent, static_cast<int>(k.offset),
              static_cast<int>(k.length));
      stamped("%s      type: %s>", kIndent, key_type_name(k.type));
      if (i + 1 == count) put(">");
      put("\n");
    }
  }
}

void dump_command(const SortCommand *c) {
  if (!(trace_level & TRACE_COMMAND) || !c) return;
  stamped("command dump:\n");
  stamped("    type: %s\n", command_type_name(c->type));
  stamped("    field_spec_array:\n");
  unsigned count = Array_count(c->field_spec_array);
  for (unsigned i = 0; i < count; ++i) {
    const FieldSpec &f = c->field_spec_array[i];
    stamped("        <offset: %d,\n", static_cast<int>(f.offset));
    stamped("         length: %d,\n", static_cast<int>(f.length));
    stamped("         type: %s,\n", type_name(f.type));
    stamped("         direction: %s>\n", direction_name(f.direction));
  }
  stamped("    use_files_list:\n");
  dump_file_list(c->use_files_list);
  stamped("    give_files_list:\n");
  dump_file_list(c->give_files_list);
  const SortFilterSpec *s = c->filter_spec;
  if (!s) return;
  stamped("    filter_spec:\n");
  stamped("%s<type: %s,\n", kIndent, filter_type_name(s->type));
  stamped("%s format: %s\n", kIndent, type_name(s->format));
  stamped("%s expr_array:\n", kIndent);
  unsigned n = Array_count(s->expr_array);
  for (unsigned i = 0; i < n; ++i) dump_expr(s->expr_array[i], i + 1 == n);
}

// Tests the bit before it formats, so a parser line costs little while tracing is off. It repeats
// the steps of stamped because the arguments behind "..." cannot be passed on to another function
// of that kind.
void trace_parsed(const char *format, ...) {
  if (!(trace_level & TRACE_PARSER)) return;
  trace_time_stamp();
  va_list ap;
  va_start(ap, format);
  char buf[4096];
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  os_fputs(buf, output_stream());
}

}  // namespace zaksort
