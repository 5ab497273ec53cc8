/* The command grammar of the take file. The parser builds nothing itself:
 * at fixed points it calls the grammar actions, and after each rule it
 * drops from the lexer location stack the positions of the tokens the rule
 * no longer needs, so that every action finds its own tokens' positions.
 * A value an action has taken over is cleared on the stack, so that the
 * clean-up of an aborted parse does not free it twice. */
%code requires {
#include <cstddef>
}

%code {
#include <cstring>

#include "kelmo/alloc.h"
#include "sort/filter.h"
#include "sort/location.h"
#include "sort/parsed.h"
#include "sort/take.h"

namespace zaksort {
int take_lex();
}
using namespace zaksort;
#define take_lex zaksort::take_lex

/* Stacks of 200 entries, doubled when full up to 10000. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

static void take_error(const char *text) { report_syntax_error(text); }
}

%define api.prefix {take_}
%define parse.error simple

%union {
  char *text;
}

%token CHAR_ASCII 257 CHAR_EBCDIC 258 SIGN_ASCII 259 SIGN_EBCDIC 260
%token SORT 261 MERGE 262 FIELDS 263 USE 264 GIVE 265 ORG 266 RECORD 267 KEY 268
%token INCLUDE 269 OMIT 270 COND 271 FORMAT 272
%token NATIONAL_ALPHABET 273 CONVERTER_NAME 274
%token <text> BOOLEAN_OP 275 COMPARISON_OP 276 NUMBER 277 PATH 278 WORD 279

%destructor { Afree($$, "sort/take.y", __LINE__, nullptr); } <text>

%left BOOLEAN_OP

%%

take_file
  : statement
  | take_file statement
  ;

statement
  : CHAR_ASCII        { set_char_ascii(); location_pop(1); }
  | CHAR_EBCDIC       { set_char_ebcdic(); location_pop(1); }
  | SIGN_ASCII        { set_sign_ascii(); location_pop(1); }
  | SIGN_EBCDIC       { set_sign_ebcdic(); location_pop(1); }
  | NATIONAL_ALPHABET WORD { set_national_alphabet($2); location_pop(2); }
  | CONVERTER_NAME WORD    { set_converter_name($2); location_pop(2); }
  | sort_statement
  | merge_statement
  ;

sort_statement
  : SORT { begin_command(COMMAND_SORT); } FIELDS command_body
      { end_command(); location_pop(2); }
  ;

merge_statement
  : MERGE { begin_command(COMMAND_MERGE); } FIELDS command_body
      { end_command(); location_pop(2); }
  ;

command_body
  : field_list use_clauses give_part filter_part
  ;

lparen : '(' { location_pop(1); } ;
rparen : ')' { location_pop(1); } ;

field_list
  : field_specs
  | lparen field_specs rparen
  ;

field_specs
  : field_spec
  | field_specs field_spec
  ;

field_spec
  : NUMBER NUMBER WORD WORD { add_field_spec($1, $2, $3, $4); location_pop(4); }
  ;

use_clauses
  : use_clause
  | use_clauses use_clause
  ;

use_clause
  : USE PATH { begin_use_file($2); $2 = nullptr; } org_part record_part key_part
      { end_use_file(); location_pop(2); }
  ;

give_part
  : %empty
  | give_clauses
  ;

give_clauses
  : give_clause
  | give_clauses give_clause
  ;

give_clause
  : GIVE PATH { begin_give_file($2); $2 = nullptr; } org_part record_part key_part
      { location_pop(2); }
  ;

org_part
  : %empty
  | ORG WORD { set_file_org($2); location_pop(1); location_pop(1); }
  ;

record_part
  : %empty
  | RECORD record_body { location_pop(1); }
  ;

record_body
  : record_spec
  | lparen record_spec rparen
  ;

record_spec
  : WORD NUMBER        { set_rec_spec($1, nullptr, $2); location_pop(2); }
  | WORD NUMBER NUMBER { set_rec_spec($1, $2, $3); location_pop(3); }
  ;

key_part
  : %empty
  | key_word key_body { location_pop(1); }
  ;

key_word
  : KEY { begin_key_specs(); }
  ;

key_body
  : key_specs
  | lparen key_specs rparen
  ;

key_specs
  : key_spec
  | key_specs key_spec
  ;

key_spec
  : NUMBER NUMBER WORD { add_key_spec($1, $2, $3); location_pop(3); }
  ;

filter_part
  : %empty
  | filter_clause
  ;

filter_clause
  : INCLUDE { filter_begin(INCLUDE); } filter_body { filter_end(); location_pop(1); }
  | OMIT { filter_begin(OMIT); } filter_body { filter_end(); location_pop(1); }
  ;

filter_body
  : COND condition format_part { location_pop(1); }
  | format_clause COND condition { location_pop(1); }
  ;

format_part
  : %empty
  | format_clause
  ;

format_clause
  : FORMAT WORD { filter_format($2); location_pop(2); }
  ;

condition
  : cond_expr
  | cond_word
  ;

f_open : '(' { filter_open_paren(); location_pop(1); } ;
f_close : ')' { filter_close_paren(); location_pop(1); } ;

cond_word
  : WORD { filter_cond_word($1); location_pop(1); }
  | f_open cond_word f_close
  ;

cond_expr
  : comparison_expr { filter_add_comparison(); }
  | f_open cond_expr f_close
  | cond_expr BOOLEAN_OP { filter_boolean($2); $2 = nullptr; } cond_expr { location_pop(1); }
  ;

comparison_expr
  : region_spec COMPARISON_OP { filter_comparison_operator($2); $2 = nullptr; } right_operand
      { location_pop(1); }
  ;

right_operand
  : region_spec
  | NUMBER { filter_constant($1); location_pop(1); }
  ;

region_spec
  : region_numbers
  | region_numbers WORD { filter_region_type($2); location_pop(1); }
  ;

region_numbers
  : NUMBER NUMBER { filter_region($1, $2); location_pop(2); }
  ;

%%

namespace zaksort {

static bool parser_holds_lookahead() { return take_char > 0; }

int parse_commands() {
  location_set_lookahead_query(parser_holds_lookahead);
  take_char = TAKE_EMPTY;
  return take_parse();
}

}  // namespace zaksort
