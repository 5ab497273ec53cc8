// Breakpoint conditions: one operand, an optional NOT, a relation and a
// second operand, compared numerically or as characters.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "kelmo/message.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/debug/dataref.h"
#include "runtime/interp/compare.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"

namespace {

// The order matters: kNot in AconditionTrue is indexed by these values.
enum Relation { kEq, kNe, kLt, kGt, kLe, kGe };

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void say(char *error, int number, const char *text) {
  if (error) snprintf(error, 200, "%s", message_get(number, 0, text));
}

// An operand of the condition: 1, or 0 with its message.
bool operand(char **cursor, OperandRecord *op, char *error) {
  int status = 0;
  char text[200] = "";
  const int got = AdbgParseOperand(cursor, op, 1, text, &status, nullptr);
  // Both results are needed, because the parser can deliver an operand and still set a failing
  // status.
  if (got && status == 0) return true;
  if (error) snprintf(error, 200, "%s", text[0] ? text : message_get(1291, 0, "Syntax error\n"));
  return false;
}

// The figurative zero (or an empty figurative) against a number.
bool zero_figurative(const OperandRecord &op) {
  return op.type == OP_FIGURATIVE && (op.size == 0 || !op.address || op.address[0] == '0');
}

// The sign is that of the left operand against the right: negative when the left is smaller.
bool holds(Relation r, int sign) {
  switch (r) {
    case kEq: return sign == 0;
    case kNe: return sign != 0;
    case kLt: return sign < 0;
    case kGt: return sign > 0;
    case kLe: return sign <= 0;
    case kGe: return sign >= 0;
  }
  return false;
}

}  // namespace

// Gives 1 for true, 0 for false and -1 for a condition that cannot be evaluated. A caller that
// passes error must give it 200 bytes; it is emptied first, so text in it means failure. Parsing
// works on a local copy because the cursor moves through writable text.
int AconditionTrue(const char *condition, char *error) {
  if (error) error[0] = '\0';
  AdbgResetLiteralArea();
  char text[256];
  snprintf(text, sizeof text, "%s", condition ? condition : "");
  char *p = text;
  OperandRecord left, right;
  if (!operand(&p, &left, error)) return -1;
  while (is_blank(*p)) ++p;
  bool negated = false;
  if (isalpha(static_cast<unsigned char>(*p))) {
    char word[8];
    int n = 0;
    while (isalpha(static_cast<unsigned char>(*p))) {
      // Longer words are cut to seven letters but read to their end, so a cut word can never pass
      // for NOT.
      if (n < 7) word[n++] = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
      ++p;
    }
    word[n] = '\0';
    if (strcmp(word, "NOT") != 0) {
      say(error, 1294, "Badly formed operator\n");
      return -1;
    }
    negated = true;
    while (is_blank(*p)) ++p;
  }
  Relation r;
  // The two-character relations are tested first, or "<=" would be taken as "<" with "=" left for
  // the operand parser.
  if (p[0] == '<' && p[1] == '=') r = kLe, p += 2;
  else if (p[0] == '>' && p[1] == '=') r = kGe, p += 2;
  else if (*p == '=') r = kEq, ++p;
  else if (*p == '<') r = kLt, ++p;
  else if (*p == '>') r = kGt, ++p;
  else {
    say(error, 1294, "Badly formed operator\n");
    return -1;
  }
  if (negated) {
    // The opposite of each relation, in enum order. "COUNTER NOT >= 13" turns kGe into kLt, and 12
    // < 13 holds.
    static const Relation kNot[] = {kNe, kEq, kGe, kLe, kGt, kLt};
    r = kNot[r];
  }
  while (is_blank(*p)) ++p;
  if (!operand(&p, &right, error)) return -1;
  while (is_blank(*p)) ++p;
  if (*p) {
    say(error, 1348, "Complex conditions illegal");
    return -1;
  }
  const bool left_num = cobexec::is_numeric_type(left.type);
  const bool right_num = cobexec::is_numeric_type(right.type);
  static unsigned char zero_digit = '0';
  OperandRecord zero = {};
  zero.address = &zero_digit;
  zero.size = 1;
  zero.type = OP_NSU;
  zero.digits = 1;
  // Only a zero facing a number becomes the digit 0, so "PK = ZERO" compares as numbers. Two
  // figuratives are left alone and compare as characters.
  if (left_num && zero_figurative(right)) right = zero;
  if (right_num && zero_figurative(left)) left = zero;
  const bool numeric = cobexec::is_numeric_type(left.type) && cobexec::is_numeric_type(right.type);

  // The comparison works through the interpreter's own registers, so the running program's values
  // are set aside and put back before returning.
  const OperandRecord saved_a = opA, saved_b = opB;
  const int16_t saved_result = comp_result;
  const CvtInfo *cvt = Apgm ? &Apgm->cvt : cobexec::running_cvt();
  int sign;
  if (cobexec::is_numeric_type(left.type)) (void)A_op_to_num(&left, cvt);
  if (cobexec::is_numeric_type(right.type)) (void)A_op_to_num(&right, cvt);
  // The left operand goes into opB and the right into opA, which gives the sign that holds()
  // expects. Swapped, "COUNTER > AMOUNT" with 12 and 1 would come out false.
  opB = left;
  opA = right;
  if (numeric) sign = cmp_num();
  else sign = cobexec::cmp::compare(&opA, &opB);
  opA = saved_a;
  opB = saved_b;
  comp_result = saved_result;
  return holds(r, sign) ? 1 : 0;
}
