%{
// The statement grammar: what the translator accepts of the scanner's
// tokens. The SQL text itself is not rebuilt here: the scanner keeps it in
// the save buffer; the rules check the form, steer saving and raw scanning
// and call the translation routines (translate.cpp).
#include <cstring>
#include <strings.h>

#include "preproc/internal/esql.h"
#include "preproc/internal/sqltext.h"
#include "preproc/internal/symbol.h"
#include "preproc/internal/tokens.h"
#include "preproc/internal/translate.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
static int yylex();
static void yyerror(const char *message);
%}

%define api.value.type {const char *}
%define api.token.prefix {T_}
%define parse.error simple
// VALUES (A) INTO :X: the parenthesised expression, not a list of one.
%expect 1

%token
  TERMINAL_FORMAT 258
  ANSI_FORMAT 259
  EXEC_SQL 260
  EXEC_SQL_RELAXED 261
  BEGIN_DECLARE_SECTION 262
  END_DECLARE_SECTION 263
  END_EXEC 264
  SCAN_ERROR 265
  IDENTIFIER 266
  RAW_CHAR 267
  TEMP_TABLE_NAME 268
  DOUBLE_COLON_NAME 269
  HOST_VARIABLE 270
  NUMERIC_LITERAL 271
  LEVEL_88 272
  FLOAT_LITERAL 273
  STRING_LITERAL 274
  COMPARISON_OP 275
  CURRENT_REGISTER 276
  INCLUDE_NAME 277
  KW_SQLCA 278
  KW_SQLDA 279
  PICTURE_STRING 280
  KW_PIC 281
  KW_COMP_1 282
  KW_COMP_2 283
  KW_COMP_3 284
  KW_COMP_4 285
  KW_COMP_5 286
  KW_COMP_6 287
  KW_COMP_X 288
  KW_COMP_N 289
  USAGE_CLASS 290
  KW_DISPLAY 291
  KW_NATIONAL 292
  KW_USAGE 293
  KW_OCCURS 294
  KW_TIMES 295
  KW_REDEFINES 296
  KW_EXTERNAL 297
  KW_GLOBAL 298
  KW_BLANK 299
  KW_LEADING 300
  KW_TRAILING 301
  KW_SEPARATE 302
  KW_INDEXED 303
  KW_DEPENDING 304
  KW_ASCENDING 305
  KW_DESCENDING 306
  KW_SIGN 307
  KW_HANDLE 308
  KW_SYNC 309
  KW_JUST 310
  KW_ZERO 311
  KW_SPACE 312
  KW_LOW_VALUE 313
  KW_HIGH_VALUE 314
  KW_ADD 315
  KW_ALL 316
  KW_ALTER 317
  KW_AND 318
  KW_ANY 319
  KW_AS 320
  KW_ASC 321
  KW_AUDIT 322
  KW_AUTHORIZATION 323
  KW_BETWEEN 324
  KW_BUFFERPOOL 325
  KW_BY 326
  KW_CALL 327
  KW_CAPTURE 328
  KW_CASE 329
  KW_CAST 330
  KW_CHAR 331
  KW_CHECK 332
  KW_CLOSE 333
  KW_CLUSTER 334
  KW_COLLECTION 335
  KW_COLUMN 336
  KW_COMMENT 337
  KW_COMMIT 338
  KW_CONCAT 339
  KW_CONNECT 340
  KW_CONNECTION 341
  KW_CONSTRAINT 342
  KW_CONTINUE 343
  KW_CREATE 344
  KW_CURRENT 345
  KW_CURRENT_DATE 346
  KW_CURRENT_TIME 347
  KW_CURRENT_TIMESTAMP 348
  KW_CURSOR 349
  KW_DATABASE 350
  KW_DATE 351
  KW_DAY 352
  KW_DECLARE 353
  KW_DEFAULT 354
  KW_DELETE 355
  KW_DESC 356
  KW_DESCRIPTOR 357
  KW_DISCONNECT 358
  KW_DISTINCT 359
  KW_DOUBLE 360
  KW_DROP 361
  KW_DYNAMIC 362
  KW_EDITPROC 363
  KW_ELSE 364
  KW_ERASE 365
  KW_ESCAPE 366
  KW_EXCEPT 367
  KW_EXCLUSIVE 368
  KW_EXECUTE 369
  KW_EXISTS 370
  KW_FIELDPROC 371
  KW_FOR 372
  KW_FOREIGN 373
  KW_FOUND 374
  KW_FREE 375
  KW_FROM 376
  KW_FULL 377
  KW_GO 378
  KW_GOTO 379
  KW_GRANT 380
  KW_GRAPHIC 381
  KW_GROUP 382
  KW_HAVING 383
  KW_HOUR 384
  KW_HOURS 385
  KW_IMMEDIATE 386
  KW_IN 387
  KW_INDEX 388
  KW_INNER 389
  KW_INOUT 390
  KW_INSERT 391
  KW_INTERSECT 392
  KW_INTO 393
  KW_IS 394
  KW_JOIN 395
  KW_KEY 396
  KW_LEFT 397
  KW_LIKE 398
  KW_LOCATOR 399
  KW_LOCK 400
  KW_LOCKSIZE 401
  KW_LONG 402
  KW_MICROSECOND 403
  KW_MICROSECONDS 404
  KW_MINUTE 405
  KW_MODE 406
  KW_MONTH 407
  KW_NOT 408
  KW_NULL 409
  KW_NUMPARTS 410
  KW_OBID 411
  KW_OF 412
  KW_ON 413
  KW_OPEN 414
  KW_OPTIMIZE 415
  KW_OPTION 416
  KW_OR 417
  KW_ORDER 418
  KW_OUT 419
  KW_OUTER 420
  KW_PACKAGE 421
  KW_PART 422
  KW_PLAN 423
  KW_PRECISION 424
  KW_PREPARE 425
  KW_PRIMARY 426
  KW_PRIQTY 427
  KW_PRIVILEGES 428
  KW_PROCEDURE 429
  KW_PROGRAM 430
  KW_PUBLIC 431
  KW_REFERENCES 432
  KW_RELEASE 433
  KW_RENAME 434
  KW_RESET 435
  KW_REVOKE 436
  KW_RIGHT 437
  KW_ROLLBACK 438
  KW_ROW 439
  KW_ROWS 440
  KW_SCHEMA 441
  KW_SCROLL 442
  KW_SECOND 443
  KW_SECQTY 444
  KW_SELECT 445
  KW_SET 446
  KW_SHARE 447
  KW_SIGNAL 448
  KW_SOME 449
  KW_SQL 450
  KW_SQLERROR 451
  KW_SQLWARNING 452
  KW_STOGROUP 453
  KW_SUBPAGES 454
  KW_SYNONYM 455
  KW_TABLE 456
  KW_TABLESPACE 457
  KW_TO 458
  KW_TRANSACTION 459
  KW_UNION 460
  KW_UNIQUE 461
  KW_UPDATE 462
  KW_USER 463
  KW_USING 464
  KW_VALIDPROC 465
  KW_VALUES 466
  KW_VCAT 467
  KW_VIEW 468
  KW_VOLUMES 469
  KW_WHENEVER 470
  KW_WHERE 471
  KW_WITH 472
  KW_WORK 473
  KW_YEAR 474
  KW_ABSOLUTE 475
  KW_AFTER 476
  KW_BEFORE 477
  KW_BEGIN 478
  KW_COALESCE 479
  KW_DEC 480
  KW_DESCRIBE 481
  KW_END 482
  KW_EXEC 483
  KW_FIRST 484
  KW_FLOAT 485
  KW_INT 486
  KW_INTERVAL 487
  KW_LANGUAGE 488
  KW_LAST 489
  KW_NCHAR 490
  KW_NEXT 491
  KW_NULLIF 492
  KW_NUMBER 493
  KW_NUMERIC 494
  KW_PERFORM 495
  KW_PREVIOUS 496
  KW_PRIOR 497
  KW_RAW 498
  KW_REAL 499
  KW_RELATIVE 500
  KW_ROWCOUNT 501
  KW_SECTION 502
  KW_SIZE 503
  KW_SMALLINT 504
  KW_SQLCODE 505
  KW_SQLSTATE 506
  KW_STORAGE 507
  KW_THEN 508
  KW_TIME 509
  KW_TRIGGER 510
  KW_VALUE 511
  KW_VARCHAR 512
  KW_VARYING 513
  KW_WHEN 514
  KW_ALIAS 515
  KW_ATEXT 516
  KW_BFILE 517
  KW_BINARY 518
  KW_BIT 519
  KW_BLOB 520
  KW_BYTE 521
  KW_CLOB 522
  KW_COUNTER 523
  KW_CS 524
  KW_CURRENCY 525
  KW_DATA 526
  KW_DATETIME 527
  KW_DCLOB 528
  KW_DIGITS 529
  KW_EXTENDED 530
  KW_FRACTION 531
  KW_FRACTIONS 532
  KW_HEX 533
  KW_HOLD 534
  KW_KEEP 535
  KW_LENGTH 536
  KW_LOCKMAX 537
  KW_LOCKS 538
  KW_LONGBINARY 539
  KW_MEMO 540
  KW_MONEY 541
  KW_NCLOB 542
  KW_NODE 543
  KW_NODEGROUP 544
  KW_NODES 545
  KW_NVARCHAR 546
  KW_RETURN 547
  KW_RR 548
  KW_RS 549
  KW_SERIAL 550
  KW_SHORT 551
  KW_SHORTDATETIME 552
  KW_SINGLE 553
  KW_SMALLDATETIME 554
  KW_SMALLMONEY 555
  KW_STATEMENT 556
  KW_STRIP 557
  KW_SUBSTR 558
  KW_TIMESTAMP 559
  KW_TINYINT 560
  KW_UR 561
  KW_VARBINARY 562
  KW_VARBIT 563
  KW_VARCHR 564
  KW_VARGRAPHIC 565
  KW_VERSION 566
  KW_WITHOUT 567
  KW_READ 568
  KW_FETCH 569
  KW_TSH_REFETCH 570
  KW_TSH_REEXECUTE 571
  KW_ONLY 572
  KW_INDICATOR 573
  KW_CURRENT_DEGREE 574
  KW_CURRENT_PACKAGESET 575
  KW_CURRENT_RULES 576
  KW_CURRENT_SERVER 577
  KW_CURRENT_SQLID 578
  KW_CURRENT_TIMEZONE 579
  ;

%left KW_OR
%left KW_AND
%precedence KW_NOT
%left KW_CONCAT
%left '+' '-'
%left '*' '/'
%precedence UNARY

%%

source:
    %empty
  | source item
  ;

item:
    ANSI_FORMAT { set_output_format(1); }
  | TERMINAL_FORMAT { set_output_format(0); }
  | exec_sql_statement
  | declare_section
  | error END_EXEC { tr_recovered(); yyerrok; }
  | error END_DECLARE_SECTION { tr_recovered(); yyerrok; }
  ;

declare_section:
    BEGIN_DECLARE_SECTION { tr_section_bracket(); } section_items END_DECLARE_SECTION { tr_section_bracket(); }
  ;

section_items:
    %empty
  | section_items section_item
  ;

section_item:
    ANSI_FORMAT { set_output_format(1); }
  | TERMINAL_FORMAT { set_output_format(0); }
  | data_entry
  | INCLUDE_NAME END_EXEC
  ;

exec_sql_statement:
    EXEC_SQL { tr_statement_begin(); } strict_statement END_EXEC { tr_statement_end(); }
  | EXEC_SQL_RELAXED { tr_statement_begin(); } relaxed_statement END_EXEC { tr_statement_end(); }
  ;

/* Declarations. */

data_entry:
    NUMERIC_LITERAL { set_item_level($1); } data_name { set_item_name($3); } clauses '.' condition_entries
  ;

condition_entries:
    %empty
  | condition_entries LEVEL_88 data_name condition_words '.'
  ;

condition_words:
    %empty
  | condition_words condition_word
  ;

condition_word:
    KW_VALUE | KW_IS | decl_literal | ',' | KW_WHEN | KW_SET | KW_TO | IDENTIFIER
  ;

decl_literal:
    STRING_LITERAL | KW_SPACE | KW_LOW_VALUE | KW_HIGH_VALUE | KW_ZERO
  | number | '+' number | '-' number
  | FLOAT_LITERAL | '+' FLOAT_LITERAL | '-' FLOAT_LITERAL
  ;

data_name: IDENTIFIER | USAGE_CLASS ;

clauses:
    %empty
  | clauses clause
  ;

opt_is: %empty | KW_IS ;

clause:
    KW_REDEFINES IDENTIFIER { set_item_redefines(); }
  | opt_is KW_EXTERNAL
  | opt_is KW_GLOBAL
  | KW_PIC opt_is PICTURE_STRING { set_item_picture_kind(picture_descriptor.flags >> 6); }
  | KW_USAGE opt_is usage
  | usage
  | KW_SIGN opt_is sign_position opt_separate
  | sign_position opt_separate
  | KW_OCCURS number { set_item_occurs($2); } occurs_rest occurs_keys occurs_indexed
  | KW_SYNC | KW_SYNC KW_LEFT | KW_SYNC KW_RIGHT
  | KW_JUST | KW_JUST KW_RIGHT
  | KW_BLANK KW_ZERO | KW_BLANK KW_WHEN KW_ZERO
  | KW_VALUE opt_is value
  ;

sign_position: KW_LEADING | KW_TRAILING ;
opt_separate: %empty | KW_SEPARATE | KW_SEPARATE KW_CHAR ;

occurs_rest:
    %empty
  | KW_TIMES
  | KW_TO number opt_times KW_DEPENDING opt_on IDENTIFIER
  ;
opt_times: %empty | KW_TIMES ;
opt_on: %empty | KW_ON ;

occurs_keys:
    %empty
  | occurs_keys ascending opt_key identifiers
  ;
ascending: KW_ASCENDING | KW_DESCENDING ;
opt_key: %empty | KW_KEY | KW_KEY KW_IS ;
identifiers: IDENTIFIER | identifiers IDENTIFIER ;
occurs_indexed:
    %empty
  | KW_INDEXED identifiers
  | KW_INDEXED KW_BY identifiers
  ;

usage:
    KW_COMP_1 | KW_COMP_2 | KW_COMP_3 | KW_COMP_4 | KW_COMP_5 | KW_COMP_6 | KW_COMP_X | KW_COMP_N
  | USAGE_CLASS | KW_HANDLE | KW_HANDLE IDENTIFIER | KW_HANDLE KW_OF IDENTIFIER
  | KW_BINARY | KW_DOUBLE | KW_REAL | KW_FLOAT | KW_DISPLAY | KW_NATIONAL
  ;

value:
    STRING_LITERAL | KW_SPACE | KW_LOW_VALUE | KW_HIGH_VALUE | KW_ZERO
  | FLOAT_LITERAL | '+' FLOAT_LITERAL | '-' FLOAT_LITERAL
  | numbers | '+' numbers | '-' numbers
  ;
numbers: number | numbers number ;
number: NUMERIC_LITERAL | LEVEL_88 ;

/* Statements. */

strict_statement:
    common_statement
  | simple_statement
  | executable_statement { tr_executable(); }
  | select_into { tr_select_into(); }
  ;

relaxed_statement:
    common_statement
  | relaxed_simple_statement
  | relaxed_executable { tr_executable(); }
  | relaxed_select_into { tr_select_into(); }
  ;

common_statement:
    KW_CALL statement_name KW_USING KW_DESCRIPTOR HOST_VARIABLE { tr_call_descriptor($2, 0); }
  | KW_CALL HOST_VARIABLE KW_USING KW_DESCRIPTOR HOST_VARIABLE { tr_call_descriptor($2, 1); }
  | KW_FETCH { saving_off(); tr_fetch_begin(); } fetch_position cursor_name { tr_fetch_cursor($4); } fetch_rest
  | KW_TSH_REFETCH { saving_off(); tr_fetch_begin(); } fetch_position cursor_name { tr_fetch_cursor($4); tr_refetch(); }
  ;

fetch_rest:
    KW_INTO host_list { tr_fetch_into(); }
  | KW_USING KW_DESCRIPTOR HOST_VARIABLE { tr_fetch_descriptor($3); }
  ;

fetch_position:
    opt_orientation
  | opt_orientation KW_FROM
  ;

opt_orientation:
    %empty { tr_fetch_orientation("1 0", ""); }
  | orientation
  ;

orientation:
    KW_NEXT { tr_fetch_orientation("1 0", ""); }
  | KW_AFTER { tr_fetch_orientation("1 0", ""); }
  | KW_PRIOR { tr_fetch_orientation("2 0", ""); }
  | KW_PREVIOUS { tr_fetch_orientation("2 0", ""); }
  | KW_BEFORE { tr_fetch_orientation("2 0", ""); }
  | KW_FIRST { tr_fetch_orientation("3 0", ""); }
  | KW_LAST { tr_fetch_orientation("4 0", ""); }
  | KW_CURRENT { tr_fetch_orientation("6 0", ""); }
  | KW_ABSOLUTE number { tr_fetch_orientation("5 ", $2); }
  | KW_ABSOLUTE HOST_VARIABLE { drop_last_into_column(); tr_fetch_orientation("5 ", strip_host_colon($2)); }
  | KW_RELATIVE number { tr_fetch_orientation("6 ", $2); }
  | KW_RELATIVE '+' number { tr_fetch_orientation("6 ", $3); }
  | KW_RELATIVE '-' number { tr_fetch_orientation("6 -", $3); }
  | KW_RELATIVE HOST_VARIABLE { drop_last_into_column(); tr_fetch_orientation("6 ", strip_host_colon($2)); }
  ;

simple_statement:
    shared_simple_statement
  | declare_cursor_head KW_FOR select_statement { tr_declare_cursor_select($1); }
  ;

relaxed_simple_statement:
    shared_simple_statement
  | declare_cursor_head KW_FOR raw_select { tr_declare_cursor_select($1); }
  ;

shared_simple_statement:
    connect
  | KW_DISCONNECT KW_CURRENT { tr_disconnect(1, nullptr); }
  | KW_DISCONNECT KW_ALL { tr_disconnect(2, nullptr); }
  | KW_DISCONNECT connection_name { tr_disconnect(0, $2); }
  | KW_SQLCA { tr_include(1); }
  | KW_SQLDA { tr_include(2); }
  | INCLUDE_NAME { tr_include(0); }
  | KW_SET KW_CONNECTION KW_DEFAULT { tr_set_connection(nullptr); }
  | KW_SET KW_CONNECTION connection_name { tr_set_connection($3); }
  | declare_cursor_head KW_FOR statement_name { tr_declare_cursor_statement($1, $3); }
  | declare_cursor_head KW_FOR procedure_exec { tr_declare_cursor_procedure($1); }
  | KW_WHENEVER whenever_condition whenever_action
  | KW_OPEN cursor_name { tr_open($2); }
  | KW_OPEN cursor_name KW_USING host_list { tr_open($2); }
  | KW_OPEN cursor_name KW_USING KW_DESCRIPTOR HOST_VARIABLE { tr_open_descriptor($2, $5); }
  | KW_CLOSE cursor_name { tr_close($2); }
  | KW_CLOSE cursor_name KW_WITH KW_RELEASE { tr_close($2); }
  | KW_BEGIN KW_TRANSACTION { tr_transaction(0, nullptr); }
  | KW_BEGIN KW_TRANSACTION name { tr_transaction(0, $3); }
  | KW_COMMIT { tr_commit(0); }
  | KW_COMMIT KW_WORK { tr_commit(0); }
  | KW_COMMIT KW_TRANSACTION { tr_transaction(1, nullptr); }
  | KW_COMMIT KW_TRANSACTION name { tr_transaction(1, $3); }
  | KW_ROLLBACK { tr_commit(1); }
  | KW_ROLLBACK KW_WORK { tr_commit(1); }
  | KW_ROLLBACK KW_TRANSACTION { tr_transaction(2, nullptr); }
  | KW_ROLLBACK KW_TRANSACTION name { tr_transaction(2, $3); }
  | KW_EXECUTE statement_name { tr_execute($2); }
  | KW_EXECUTE statement_name KW_USING host_list { tr_execute($2); }
  | KW_TSH_REEXECUTE statement_name { tr_reexecute($2); }
  | KW_EXECUTE statement_name KW_USING KW_DESCRIPTOR HOST_VARIABLE { tr_execute_descriptor($2, $5); }
  | procedure_exec { tr_procedure_exec(); }
  | KW_EXECUTE KW_IMMEDIATE HOST_VARIABLE { tr_execute_immediate($3); }
  | KW_PREPARE statement_name KW_FROM HOST_VARIABLE { tr_prepare($2, nullptr, $4); }
  | KW_PREPARE statement_name KW_INTO HOST_VARIABLE { tr_keep_prepare_target($4); } KW_FROM HOST_VARIABLE { tr_prepare($2, "", $7); }
  | KW_DESCRIBE statement_name KW_INTO HOST_VARIABLE { tr_describe($2, $4); }
  ;

declare_cursor_head:
    KW_DECLARE cursor_name cursor_kind KW_CURSOR cursor_options { tr_declare_cursor_begin(); $$ = $2; }
  ;

cursor_kind: %empty | KW_SCROLL | KW_DYNAMIC KW_SCROLL ;
cursor_options: %empty | cursor_options KW_WITH KW_HOLD | cursor_options KW_WITH KW_RETURN ;

whenever_condition:
    KW_NOT KW_FOUND { tr_whenever_condition(0); }
  | KW_SQLERROR { tr_whenever_condition(2); }
  | KW_SQLWARNING { tr_whenever_condition(1); }
  ;

whenever_action:
    KW_GOTO name { tr_whenever(0, $2); }
  | KW_GO KW_TO name { tr_whenever(0, $3); }
  | KW_GOTO HOST_VARIABLE { tr_whenever(0, $2 + 1); }
  | KW_GO KW_TO HOST_VARIABLE { tr_whenever(0, $3 + 1); }
  | KW_PERFORM name { tr_whenever(1, $2); }
  | IDENTIFIER name { if (strcasecmp($1, "PERFORM") != 0) YYERROR; tr_whenever(1, $2); }
  | KW_CONTINUE { tr_whenever(2, nullptr); }
  ;

connect:
    KW_CONNECT KW_TO server opt_connection_as opt_connect_mode opt_user_clause { tr_connect($3); }
  | KW_CONNECT KW_RESET { tr_connect_reset(); }
  | KW_CONNECT user_clause { tr_connect_without_to(); }
  ;

server: statement_name { $$ = $1; } | HOST_VARIABLE { $$ = $1; } ;
connection_name:
    statement_name { $$ = tr_connection_name($1, 0); }
  | HOST_VARIABLE { $$ = tr_connection_name($1, 1); }
  ;
opt_connection_as: %empty { tr_connection_as(nullptr); } | KW_AS connection_name { tr_connection_as($2); } ;
opt_connect_mode:
    %empty
  | KW_IN KW_SHARE KW_MODE { tr_connect_mode(); }
  | KW_IN KW_EXCLUSIVE KW_MODE { tr_connect_mode(); }
  ;
opt_user_clause: %empty { tr_user(nullptr, 0); } | user_clause ;
user_clause:
    KW_USER statement_name { tr_user($2, 0); tr_password(nullptr, 0); }
  | KW_USER HOST_VARIABLE { tr_user($2, 1); tr_password(nullptr, 0); }
  | KW_USER statement_name KW_USING password { tr_user($2, 0); tr_password($4, 0); }
  | KW_USER HOST_VARIABLE KW_USING password { tr_user($2, 1); tr_password($4, 0); }
  ;
password:
    STRING_LITERAL { $$ = tr_keep_text(latest_string); }
  | HOST_VARIABLE { $$ = $1; }
  ;

executable_statement:
    dml_statement
  | values_into
  | shared_executable
  ;

relaxed_executable:
    KW_CALL procedure_call
  | KW_DELETE { enter_raw_sql(); } raw_text
  | KW_INSERT { enter_raw_sql(); } raw_text
  | KW_UPDATE { enter_raw_sql(); } raw_text
  | KW_VALUES { enter_raw_sql(); } raw_text
  | shared_executable
  ;

shared_executable:
    KW_LOCK KW_TABLE table_name opt_part KW_IN KW_SHARE KW_MODE
  | KW_LOCK KW_TABLE table_name opt_part KW_IN KW_EXCLUSIVE KW_MODE
  | KW_SET KW_TRANSACTION { enter_raw_sql(); } raw_text
  | KW_SET KW_ROWCOUNT HOST_VARIABLE
  | KW_SET KW_ROWCOUNT number { enter_raw_sql(); } opt_raw_text
  | KW_SET KW_OPTION { enter_raw_sql(); } raw_text
  | KW_DECLARE declared_names IDENTIFIER { if (strcasecmp($3, "STATEMENT") != 0) YYERROR; }
  | KW_DECLARE declared_names KW_STATEMENT
  | KW_DECLARE name KW_TABLE { enter_raw_sql(); } raw_text
  | KW_DECLARE name KW_PROCEDURE { enter_raw_sql(); } raw_text
  | ddl_word { enter_raw_sql(); } raw_text
  ;

ddl_word: KW_CREATE | KW_COMMENT | KW_GRANT | KW_REVOKE | KW_ALTER | KW_DROP | KW_RENAME ;
opt_part: %empty | KW_PART number ;
declared_names: name | declared_names ',' name ;

raw_text: raw_piece | raw_text raw_piece ;
opt_raw_text: %empty | raw_text ;
raw_piece: RAW_CHAR | STRING_LITERAL | HOST_VARIABLE ;
raw_select: KW_SELECT { enter_raw_sql(); } raw_text ;

dml_statement:
    KW_CALL procedure_call
  | KW_DELETE KW_FROM table_name KW_WHERE KW_CURRENT KW_OF cursor_name
  | KW_DELETE KW_FROM table_name opt_where
  | KW_DELETE KW_FROM table_name name opt_where
  | KW_DELETE KW_FROM table_name KW_AS name opt_where
  | KW_INSERT KW_INTO table_name insert_source
  | KW_INSERT KW_INTO table_name '(' column_list ')' insert_source
  | KW_UPDATE table_name opt_as_name KW_SET assignments KW_WHERE KW_CURRENT KW_OF cursor_name
  | KW_UPDATE table_name opt_as_name KW_SET assignments opt_where
  ;

opt_as_name: %empty | KW_AS name ;

values_into:
    KW_VALUES '(' expression_list ')' KW_INTO host_list
  | KW_VALUES expression KW_INTO host_list
  ;

select_into:
    KW_SELECT opt_all select_list { saving_off(); drop_trailing_into(); } KW_INTO host_list select_into_from
  ;
select_into_from:
    %empty
  | KW_FROM { saving_on(); save_statement_text(" FROM "); } table_refs opt_where opt_group_by
  ;

relaxed_select_into:
    KW_SELECT opt_all select_list { saving_off(); drop_trailing_into(); } KW_INTO host_list relaxed_select_from
  ;
relaxed_select_from:
    %empty
  | KW_FROM { saving_on(); save_statement_text(" FROM "); enter_raw_sql(); } raw_text
  ;

procedure_exec:
    exec_word name opt_procedure_arguments { saving_off(); }
  | HOST_VARIABLE '=' { mark_return_parameter(); } exec_word name opt_procedure_arguments { saving_off(); }
  ;
/* Under the DB2 words EXEC is a name: the statement is still known, to be
   refused by its action. */
exec_word: KW_EXEC | IDENTIFIER { if (strcasecmp($1, "EXEC") != 0) YYERROR; } ;
opt_procedure_arguments: %empty | '(' procedure_arguments ')' ;
procedure_arguments: procedure_argument | procedure_arguments ',' procedure_argument ;
procedure_argument:
    host_value
  | host_value KW_OUT { mark_output_parameter(); }
  | number
  ;

procedure_call:
    name '(' ')'
  | name '(' host_list ')'
  | HOST_VARIABLE '(' ')'
  | HOST_VARIABLE '(' host_list ')'
  ;

host_list: host_value | host_list ',' host_value ;
host_value:
    HOST_VARIABLE
  | HOST_VARIABLE HOST_VARIABLE
  | HOST_VARIABLE KW_INDICATOR HOST_VARIABLE
  ;

insert_source:
    KW_VALUES '(' insert_values ')'
  | KW_VALUES query
  | KW_DEFAULT KW_VALUES
  | KW_SELECT opt_all select_list from_part
  ;
insert_values: insert_value | insert_values ',' insert_value ;
insert_value: expression | KW_NULL | KW_DEFAULT ;

assignments:
    %empty
  | assignment_list
  | '(' column_list ')' '=' '(' query ')'
  | '(' column_list ')' '=' '(' row_values ')'
  ;
assignment_list: assignment | assignment_list ',' assignment ;
assignment:
    column_name '=' expression
  | column_name '=' KW_NULL
  | column_name '=' KW_DEFAULT
  ;
row_values: row_value | row_values ',' row_value ;
row_value: expression | expression KW_AS name | KW_NULL ;

/* Queries. */

select_statement:
    query opt_order_by select_options
  ;
opt_order_by: %empty | KW_ORDER KW_BY order_items ;
order_items: order_item | order_items ',' order_item ;
order_item: order_key | order_key KW_ASC | order_key KW_DESC ;
order_key: number | column_name ;
select_options: %empty | select_options select_option ;
select_option:
    KW_FOR KW_READ KW_ONLY { tr_cursor_kind(1); }
  | KW_FOR KW_FETCH KW_ONLY { tr_cursor_kind(1); }
  | KW_FOR KW_UPDATE { tr_cursor_kind(2); }
  | KW_FOR KW_UPDATE KW_OF column_list { tr_cursor_kind(2); }
  | KW_OPTIMIZE KW_FOR number
  | KW_OPTIMIZE KW_FOR number KW_ROW
  | KW_OPTIMIZE KW_FOR number KW_ROWS
  | KW_WITH KW_CS | KW_WITH KW_UR | KW_WITH KW_RR | KW_WITH KW_RS
  | KW_WITH KW_RR KW_KEEP KW_UPDATE KW_LOCKS
  | KW_WITH KW_RS KW_KEEP KW_UPDATE KW_LOCKS
  ;

query:
    query_term
  | query_term set_operator query
  ;
set_operator:
    KW_UNION | KW_UNION KW_ALL | KW_EXCEPT | KW_EXCEPT KW_ALL | KW_INTERSECT | KW_INTERSECT KW_ALL
  ;
query_term:
    KW_SELECT opt_all select_list opt_into from_part
  | KW_WITH common_tables KW_SELECT opt_all select_list opt_into from_part
  | '(' query ')'
  ;
opt_into: %empty | KW_INTO host_list ;
common_tables: common_table | common_tables ',' common_table ;
common_table:
    table_name KW_AS '(' query ')'
  | table_name '(' column_list ')' KW_AS '(' query ')'
  ;
opt_all: %empty | KW_ALL | KW_DISTINCT ;

from_part:
    KW_FROM table_refs opt_where opt_group_by opt_having
  ;
opt_where: %empty | KW_WHERE condition ;
opt_group_by: %empty | KW_GROUP KW_BY column_list ;
opt_having: %empty | KW_HAVING condition ;

select_list: '*' | select_items ;
select_items: select_item | select_items ',' select_item ;
select_item:
    expression
  | expression KW_AS name
  | name '.' '*'
  | name '.' name '.' '*'
  ;

table_refs: table_ref_as | table_refs ',' table_ref_as ;
table_ref_as: table_ref | table_ref KW_AS name ;
table_ref:
    table_name
  | table_name name
  | DOUBLE_COLON_NAME '(' procedure_arguments ')'
  | IDENTIFIER '(' procedure_arguments ')'
  | joined_table
  ;
joined_table:
    '(' joined_table ')'
  | table_ref_as join_kind KW_JOIN table_ref_as KW_ON condition
  ;
join_kind:
    %empty | KW_LEFT | KW_RIGHT | KW_FULL | KW_LEFT KW_OUTER | KW_RIGHT KW_OUTER | KW_FULL KW_OUTER | KW_INNER
  ;

condition:
    %empty
  | condition KW_OR condition
  | condition KW_AND condition
  | KW_NOT condition
  | '(' condition ')'
  | predicate
  ;

predicate:
    expression compare expression
  | expression compare '(' query ')'
  | expression KW_BETWEEN expression KW_AND expression
  | expression KW_NOT KW_BETWEEN expression KW_AND expression
  | expression KW_LIKE expression
  | expression KW_LIKE expression KW_ESCAPE simple_value
  | expression KW_NOT KW_LIKE expression
  | expression KW_NOT KW_LIKE expression KW_ESCAPE simple_value
  | expression KW_IS KW_NULL
  | expression KW_IS KW_NOT KW_NULL
  | expression KW_IN '(' query ')'
  | expression KW_NOT KW_IN '(' query ')'
  | expression KW_IN '(' simple_values ')'
  | expression KW_NOT KW_IN '(' simple_values ')'
  | expression compare quantifier '(' query ')'
  | KW_EXISTS '(' query ')'
  ;
quantifier: KW_ANY | KW_ALL | KW_SOME ;
compare: COMPARISON_OP | '=' ;
simple_values: simple_value | simple_values ',' simple_value ;
simple_value:
    host_value | literal | KW_CURRENT_DATE | KW_CURRENT_DEGREE | KW_CURRENT_PACKAGESET | KW_CURRENT_RULES
  | KW_CURRENT_SERVER | KW_CURRENT_SQLID | KW_CURRENT_TIME | KW_CURRENT_TIMESTAMP | KW_CURRENT_TIMEZONE | KW_USER
  ;

expression_list: expression | expression_list ',' expression ;

expression:
    expression '+' expression
  | expression '-' expression
  | expression '*' expression
  | expression '/' expression
  | expression KW_CONCAT expression
  | '+' expression %prec UNARY
  | '-' expression %prec UNARY
  | host_value opt_duration
  | literal opt_duration
  | column_name opt_duration
  | column_name arguments opt_duration
  | KW_CAST '(' cast_operand KW_AS data_type ')'
  | KW_CASE case_whens opt_else KW_END
  | KW_CASE expression case_whens opt_else KW_END
  | '(' expression ')' opt_duration
  ;
cast_operand: expression | KW_NULL ;
case_whens: case_when | case_whens case_when ;
case_when: KW_WHEN condition KW_THEN result ;
opt_else: %empty | KW_ELSE result ;
result: expression | KW_NULL ;

arguments:
    '(' ')'
  | '(' '*' ')'
  | '(' KW_DISTINCT column_name ')'
  | '(' KW_ALL expression ')'
  | '(' argument_list ')'
  ;
argument_list: argument | argument_list ',' argument ;
argument: expression | expression KW_AS name ;

opt_duration: %empty | duration ;
duration:
    KW_YEAR | KW_MONTH | KW_DAY | KW_HOUR | KW_MINUTE | KW_SECOND | KW_FRACTION | KW_MICROSECOND
  | KW_HOURS | KW_FRACTIONS | KW_MICROSECONDS
  ;

literal:
    strings | number | FLOAT_LITERAL | CURRENT_REGISTER
  ;
strings: STRING_LITERAL | strings STRING_LITERAL ;

data_type:
    KW_BFILE | KW_BINARY opt_len | KW_BIT opt_len | KW_BLOB opt_len | KW_BYTE
  | KW_CHAR opt_len opt_for_bit_data | KW_CLOB opt_len | KW_COUNTER | KW_CURRENCY | KW_DATE
  | KW_DATETIME interval_range | KW_DCLOB opt_len | KW_DEC opt_prec | KW_DOUBLE KW_PRECISION
  | KW_DOUBLE | KW_FLOAT opt_len | KW_GRAPHIC opt_len | KW_INT | KW_INTERVAL interval_range
  | KW_LONG | KW_LONG KW_RAW | KW_LONG KW_VARCHAR opt_len opt_for_bit_data | KW_LONG KW_VARGRAPHIC opt_len
  | KW_LONGBINARY | KW_MEMO | KW_MONEY opt_prec | KW_NCHAR opt_len | KW_NCLOB | KW_NUMBER opt_prec
  | KW_NUMERIC opt_prec | KW_NVARCHAR opt_len | KW_RAW '(' number ')' | KW_REAL | KW_SERIAL opt_len
  | KW_SHORT | KW_SHORTDATETIME | KW_SINGLE | KW_SMALLDATETIME | KW_SMALLINT | KW_SMALLMONEY
  | KW_ATEXT opt_len | KW_TIME | KW_TIMESTAMP | KW_TINYINT | KW_VARBIT opt_len | KW_BIT KW_VARYING opt_len
  | KW_VARBINARY opt_len | KW_VARCHR opt_len opt_for_bit_data
  | KW_BINARY KW_VARYING opt_len opt_for_bit_data | KW_CHAR KW_VARYING opt_len opt_for_bit_data
  | KW_VARCHAR opt_len opt_for_bit_data | KW_VARGRAPHIC opt_len
  ;
opt_len: %empty | '(' number ')' ;
opt_prec: %empty | '(' number ')' | '(' number ',' number ')' ;
opt_for_bit_data: %empty | KW_FOR KW_BIT KW_DATA ;
interval_range:
    duration opt_len
  | duration opt_len KW_TO duration opt_len
  ;

table_name:
    name
  | TEMP_TABLE_NAME
  | name '.' name
  | name '.' TEMP_TABLE_NAME
  | name '.' name '.' name
  | name '.' name '.' TEMP_TABLE_NAME
  | '(' query ')'
  ;

column_name: name | name '.' name | name '.' name '.' name ;
column_list: column_name | column_list ',' column_name ;

cursor_name: name { $$ = tr_quoted_name($1, 63, "cursor name"); } ;
statement_name: name { $$ = tr_quoted_name($1, 63, "statement name"); } ;

name:
    IDENTIFIER
  | KW_NUMBER | KW_ADD | KW_ALTER | KW_AUDIT | KW_BETWEEN | KW_BUFFERPOOL | KW_CALL | KW_CAPTURE
  | KW_CHAR | KW_CHECK | KW_CLUSTER | KW_COALESCE | KW_COLLECTION | KW_COLUMN | KW_CONSTRAINT
  | KW_CURRENT_DATE | KW_CURRENT_TIME | KW_CURRENT_TIMESTAMP | KW_DATABASE | KW_DATE | KW_DAY
  | KW_DEC | KW_DELETE | KW_DESCRIPTOR | KW_DIGITS | KW_DOUBLE | KW_DROP | KW_EDITPROC | KW_ERASE
  | KW_ESCAPE | KW_EXECUTE | KW_FIELDPROC | KW_FLOAT | KW_GO | KW_GOTO | KW_GRANT | KW_HEX
  | KW_HOUR | KW_HOURS | KW_IMMEDIATE | KW_INDEX | KW_INOUT | KW_INSERT | KW_INT | KW_KEY
  | KW_LENGTH | KW_LOCKMAX | KW_LOCKSIZE | KW_MICROSECOND | KW_MICROSECONDS | KW_MINUTE
  | KW_MONTH | KW_NULLIF | KW_NUMPARTS | KW_OBID | KW_OF | KW_OUT | KW_OUTER | KW_PACKAGE
  | KW_PART | KW_PLAN | KW_PRECISION | KW_PRIQTY | KW_PRIVILEGES | KW_PROGRAM | KW_REFERENCES
  | KW_SECOND | KW_SECQTY | KW_SET | KW_STOGROUP | KW_STRIP | KW_SUBPAGES | KW_SUBSTR
  | KW_SYNONYM | KW_TABLE | KW_TABLESPACE | KW_TIME | KW_TIMESTAMP | KW_TO | KW_UNIQUE
  | KW_UPDATE | KW_USER | KW_USING | KW_VALIDPROC | KW_VALUE | KW_VALUES | KW_VARGRAPHIC
  | KW_VCAT | KW_VIEW | KW_VOLUMES | KW_YEAR
  ;

%%

static_assert(int{T_TERMINAL_FORMAT} == int{TERMINAL_FORMAT} &&
                  int{T_KW_HIGH_VALUE} == int{KW_HIGH_VALUE} && int{T_KW_ADD} == int{KW_ADD} &&
                  int{T_KW_CURRENT_TIMEZONE} == int{KW_CURRENT_TIMEZONE},
              "the grammar's token numbers are the scanner's");

static int yylex() {
  int token = tr_map_token(next_token());
  yylval = tr_token_value(token);
  return token;
}

static void yyerror(const char *message) { tr_syntax_error(message); }

int esql_parse() { return yyparse(); }
