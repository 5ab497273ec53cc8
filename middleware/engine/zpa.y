/* The grammar of the engine's SQL dialect. Actions build parse nodes in
   the statement's parse chain; SET OPTION is carried out as it is read. */
%code requires {
#include "middleware/engine/internal/zpa.h"
}
%code {
#include "middleware/engine/internal/znodes.h"
#include "qm/qerr.h"
/* The parser's stack lives in the parse chain: an error jumps out of
   zzparse and the chain is freed with the statement. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTACK_USE_ALLOCA 0
#define YYMALLOC zpa_stack_alloc
#define YYFREE(p) ((void)(p))
void *zpa_stack_alloc(unsigned long n);
#define N(kind) ZPANODE(ZN_##kind)
}

%define api.prefix {zz}
%expect 0
%define api.value.type {struct ZPAVAL}

%token T_END 0
%token T_NAME T_INT T_DEC T_STRING T_PARM T_FUNC T_ODBCTYPE T_DTESC T_CMP T_EQU
%token T_PLUS T_MINUS T_STAR T_SLASH T_CONCAT T_OJMARK T_LBRACE
%token K_ADD K_ALL K_ALTER K_AND K_ANY K_AS K_ASC K_AVG K_BETWEEN K_BY K_CASE K_CAST
%token K_CHAR K_CHECK K_COLUMN K_COMMIT K_CONCAT K_CONNECT K_CONVERT K_COUNT K_CREATE
%token K_DATE K_DBA K_DEC K_DELETE K_DESC K_DISTINCT K_DOUBLE K_DROP K_ELSE K_END
%token K_ESCAPE K_EXISTS K_FLOAT K_FOR K_FROM K_FULL K_GRANT K_GROUP K_HAVING
%token K_IDENTIFIED K_IN K_INDEX K_INNER K_INSERT K_INT K_INTO K_IS K_JOIN K_KEY
%token K_LEFT K_LIKE K_MAX K_MIN K_NCHAR K_NOT K_NULL K_OF K_OFF K_ON K_OPTION K_OR
%token K_ORDER K_OUTER K_PASSWORD K_POSITION K_PRECISION K_PRIMARY K_PRIVILEGES
%token K_PROCEDURE K_REAL K_RENAME K_RESOURCE K_REVOKE K_RIGHT K_ROLLBACK K_SELECT
%token K_SET K_SKIP K_SMALLINT K_SUM K_SYNONYM K_SYSDATE K_TABLE K_THEN K_TO K_TOP
%token K_UNION K_UNIQUE K_UPDATE K_VALUES K_VARYING K_VIEW K_WHEN K_WHERE K_WITH K_WORK

%left K_OR
%left K_AND
%precedence K_NOT
%left T_PLUS T_MINUS T_CONCAT
%left T_STAR T_SLASH

%%

statement
  : query                                  { zpa.tree = $1.n; }
  | insert                                 { zpa.tree = $1.n; }
  | update                                 { zpa.tree = $1.n; }
  | delete                                 { zpa.tree = $1.n; }
  | create                                 { zpa.tree = $1.n; }
  | alter                                  { zpa.tree = $1.n; }
  | drop                                   { zpa.tree = $1.n; }
  | rename                                 { zpa.tree = $1.n; }
  | grant                                  { zpa.tree = $1.n; }
  | revoke                                 { zpa.tree = $1.n; }
  | setstmt                                { zpa.tree = $1.n; }
  ;

/* ---- queries ---- */
query
  : query_expr                             { $$ = $1; }
  | query_expr K_ORDER K_BY order_list     { void *s = N(SORT); ZPASETL(s, 0, $4.n); ZPAKID(s, 0, $1.n); $$.n = s; }
  ;

query_expr
  : query_term                             { $$ = $1; }
  | query_expr K_UNION union_all query_term { $$.n = ZPABIN(N(UNION), $1.n, $4.n); ZPAINT($$.n, 0, $3.i ? 0 : 1); }
  ;

/* A query that starts with SELECT: the form of subqueries in expressions. */
sel_expr
  : query_spec                             { $$ = $1; }
  | sel_expr K_UNION union_all query_term  { $$.n = ZPABIN(N(UNION), $1.n, $4.n); ZPAINT($$.n, 0, $3.i ? 0 : 1); }
  ;

union_all
  : %empty                                 { $$.i = 0; }
  | K_ALL                                  { $$.i = 1; }
  ;

query_term
  : query_spec                             { $$ = $1; }
  | '(' query_expr ')'                     { $$ = $2; }
  ;

query_spec
  : K_SELECT restriction set_quant select_list K_FROM from_list where_clause group_clause having_clause
      {
        void *src = $6.n;
        if ($7.n) { void *f = N(FILTER); ZPAKID(f, 0, $7.n); ZPAKID(f, 1, src); src = f; }
        if ($8.n) {
          if ($4.i) QERR0(&zpa.ctx->mb, 29, zpa.env);
          void *g = N(GROUP); ZPASETL(g, 1, $8.n); ZPAKID(g, 0, src); src = g;
        }
        if ($9.n) {
          // A HAVING without GROUP BY makes the whole result one group.
          if (!$8.n) { void *g = N(GROUP); ZPAKID(g, 0, src); src = g; }
          void *f = N(FILTER); ZPAKID(f, 0, $9.n); ZPAKID(f, 1, src); src = f;
        }
        void *p = N(PROJECT); ZPASETL(p, 0, $4.n); ZPAKID(p, 0, src);
        if ($3.i) p = ZPAUN(ZN_DISTINCT, p);
        if ($2.n) { ZPAKID($2.n, 0, p); p = $2.n; }
        $$.n = p;
      }
  ;

/* One SKIP/TOP per statement, subqueries included. */
restriction
  : %empty                                 { $$.n = nullptr; }
  | restrict_kw T_INT                      { $$.n = $1.n; ZPAINT($$.n, $1.i, $2.i); }
  | restrict_kw T_INT K_TOP T_INT
      { if ($1.i != 0) { zpa.tokpos = $3.i; ZPAFAIL(nullptr); }
        $$.n = $1.n; ZPAINT($$.n, 0, $2.i); ZPAINT($$.n, 1, $4.i); }
  ;

/* $$.i: the RESTRICT attribute the count sets (0 SKI, 1 MAX). */
restrict_kw
  : K_SKIP                                 { ZPARESTRICT(); $$.n = N(RESTRICT); $$.i = 0; }
  | K_TOP                                  { ZPARESTRICT(); $$.n = N(RESTRICT); $$.i = 1; }
  ;

set_quant
  : %empty                                 { $$.i = 0; }
  | K_ALL                                  { $$.i = 0; }
  | K_DISTINCT                             { $$.i = 1; }
  ;

/* $$.i is 1 for a select list of "*". */
select_list
  : T_STAR                                 { $$.n = ZPAZEB(nullptr, N(COLALL)); $$.i = 1; }
  | select_items                           { $$.n = $1.n; $$.i = 0; }
  ;

select_items
  : select_item                            { $$.n = ZPAZEB(nullptr, $1.n); }
  | select_items ',' select_item           { $$.n = ZPAZEB($1.n, $3.n); }
  ;

select_item
  : expr                                   { $$ = $1; }
  | expr alias_name                        { void *a = N(ALIAS); ZPAKID(a, 0, $2.n); ZPAKID(a, 1, $1.n); $$.n = a; }
  | expr K_AS alias_name                   { void *a = N(ALIAS); ZPAKID(a, 0, $3.n); ZPAKID(a, 1, $1.n); $$.n = a; }
  | T_NAME '.' T_STAR                      { void *c = N(COLALL); ZPAKID(c, 1, $1.n); $$.n = c; }
  | T_NAME '.' T_NAME '.' T_STAR           { void *c = N(COLALL); ZPAKID(c, 0, $1.n); ZPAKID(c, 1, $3.n); $$.n = c; }
  ;

alias_name
  : T_NAME                                 { $$ = $1; }
  | T_STRING                               { const QNOCONST *s = static_cast<const QNOCONST *>($1.n);
                                             if (s->len > 30) ZPAFAIL(nullptr);
                                             $$.n = ZPANAM(reinterpret_cast<const char *>(s->data), s->len); }
  ;

from_list
  : table_ref                              { $$.n = ZPAZEB(nullptr, $1.n); }
  | from_list ',' table_ref                { $$.n = ZPAZEB($1.n, $3.n); }
  ;

/* An inline view without a correlation name is kept out of the
   parenthesised form, where "((select ...))" would be read two ways. */
table_ref
  : table_prim                             { $$ = $1; }
  | '(' query_expr ')'                     { void *s = N(SOURCE); ZPAKID(s, 1, $2.n); $$.n = s; }
  ;

table_prim
  : table_name                             { $$ = $1; }
  | table_name T_NAME                      { ZPAKID($1.n, 3, $2.n); $$ = $1; }
  | table_name K_AS T_NAME                 { ZPAKID($1.n, 3, $3.n); $$ = $1; }
  | '(' table_prim ')'                     { $$ = $2; }
  | '(' query_expr ')' T_NAME              { void *s = N(SOURCE); ZPAKID(s, 0, $4.n); ZPAKID(s, 1, $2.n); $$.n = s; }
  | '(' query_expr ')' K_AS T_NAME         { void *s = N(SOURCE); ZPAKID(s, 0, $5.n); ZPAKID(s, 1, $2.n); $$.n = s; }
  | table_ref join_inner K_JOIN table_ref K_ON cond
      {
        void *j = N(JOIN); ZPASETL(j, 0, ZPAZEB(ZPAZEB(nullptr, $1.n), $4.n));
        void *f = N(FILTER); ZPAKID(f, 0, $6.n); ZPAKID(f, 1, j); $$.n = f;
      }
  | table_ref join_side join_outer K_JOIN table_ref K_ON cond
      {
        void *f = N(FILTER); ZPAKID(f, 0, $7.n); ZPAKID(f, 1, $5.n);
        void *o = ZPABIN(N(OJOIN), $1.n, f); ZPAINT(o, 0, $2.i); $$.n = o;
      }
  ;

join_inner : %empty | K_INNER ;
join_outer : %empty | K_OUTER ;
join_side
  : K_LEFT                                 { $$.i = 0; }
  | K_RIGHT                                { $$.i = 1; }
  | K_FULL                                 { $$.i = 2; }
  ;

table_name
  : T_NAME                                 { $$.n = ZPATAB(nullptr, nullptr, $1.n); }
  | T_NAME '.' T_NAME                      { $$.n = ZPATAB(nullptr, $1.n, $3.n); }
  | T_NAME '.' T_NAME '.' T_NAME           { $$.n = ZPATAB($1.n, $3.n, $5.n); }
  ;

where_clause
  : %empty                                 { $$.n = nullptr; }
  | K_WHERE cond                           { $$ = $2; }
  ;

/* $$.i: the position of GROUP for error 29 (keywords carry their
   position in .i). */
group_clause
  : %empty                                 { $$.n = nullptr; }
  | K_GROUP K_BY column_list               { $$.n = $3.n; $$.i = $1.i; }
  | K_FOR K_UPDATE K_OF                    { $$.n = nullptr; }
  | K_FOR K_UPDATE K_OF expr_list          { $$.n = nullptr; }
  ;

having_clause
  : %empty                                 { $$.n = nullptr; }
  | K_HAVING cond                          { $$ = $2; }
  ;

order_list
  : order_item                             { $$.n = ZPAZEB(nullptr, $1.n); }
  | order_list ',' order_item              { $$.n = ZPAZEB($1.n, $3.n); }
  ;

order_item
  : column order_dir                       { void *s = N(SORTCOL); ZPAINT(s, 0, $2.i); ZPAKID(s, 0, $1.n); $$.n = s; }
  | T_INT order_dir
      {
        if ($1.i <= 0) ZPAFAIL("Sort column number must be > 0");
        void *c = N(COLNUM); ZPAINT(c, 0, $1.i);
        void *s = N(SORTCOL); ZPAINT(s, 0, $2.i); ZPAKID(s, 0, c); $$.n = s;
      }
  ;

order_dir
  : %empty                                 { $$.i = 1; }
  | K_ASC                                  { $$.i = 1; }
  | K_DESC                                 { $$.i = 0; }
  ;

column
  : T_NAME                                 { $$.n = ZPACOL($1.n, nullptr, nullptr); }
  | T_NAME '.' T_NAME                      { $$.n = ZPACOL($1.n, $3.n, nullptr); }
  | T_NAME '.' T_NAME '.' T_NAME           { $$.n = ZPACOL($1.n, $3.n, $5.n); }
  ;

column_list
  : column                                 { $$.n = ZPAZEB(nullptr, $1.n); }
  | column_list ',' column                 { $$.n = ZPAZEB($1.n, $3.n); }
  ;

name_list
  : T_NAME                                 { $$.n = ZPAZEB(nullptr, $1.n); }
  | name_list ',' T_NAME                   { $$.n = ZPAZEB($1.n, $3.n); }
  ;

/* ---- conditions ---- */
cond
  : cond K_OR cond                         { $$.n = ZPABIN($2.n, $1.n, $3.n); }
  | cond K_AND cond                        { $$.n = ZPABIN($2.n, $1.n, $3.n); }
  | K_NOT cond                             { ZPAKID($1.n, 0, $2.n); $$ = $1; }
  | '(' cond ')'                           { $$ = $2; }
  | predicate                              { $$ = $1; }
  ;

predicate
  : expr compare expr                      { $$.n = ZPABIN($2.n, $1.n, $3.n); }
  | expr compare quantifier '(' sel_expr ')' { ZPAKID($3.n, 0, $5.n); $$.n = ZPABIN($2.n, $1.n, $3.n); }
  | expr compare quantifier '(' expr ')'   { ZPAFAIL("can only quantify a sub-query"); }
  | expr K_BETWEEN expr K_AND expr         { $$.n = ZPABIN($4.n, ZPABIN(N(GEQ), $1.n, $3.n), ZPABIN(N(LEQ), $1.n, $5.n)); }
  | expr K_NOT K_BETWEEN expr K_AND expr   { $$.n = ZPAUN(ZN_NOT, ZPABIN($5.n, ZPABIN(N(GEQ), $1.n, $4.n), ZPABIN(N(LEQ), $1.n, $6.n))); }
  | expr K_IN '(' sel_expr ')'             { $$.n = ZPABIN($2.n, $1.n, $4.n); }
  | expr K_IN '(' expr_list ')'            { $$.n = ZPABIN($2.n, $1.n, $4.n); }
  | expr K_NOT K_IN '(' sel_expr ')'       { $$.n = ZPAUN(ZN_NOT, ZPABIN($3.n, $1.n, $5.n)); }
  | expr K_NOT K_IN '(' expr_list ')'      { $$.n = ZPAUN(ZN_NOT, ZPABIN($3.n, $1.n, $5.n)); }
  | expr K_IS K_NULL                       { $$.n = ZPABIN(N(EQU), $1.n, ZPACONST(1, 0, nullptr)); }
  | expr K_IS K_NOT K_NULL                 { $$.n = ZPABIN(N(NEQ), $1.n, ZPACONST(1, 0, nullptr)); }
  | expr K_LIKE like_pattern like_escape   { $$.n = ZPABIN($2.n, $1.n, $3.n); ZPAINT($$.n, 0, $4.i); }
  | expr K_NOT K_LIKE like_pattern like_escape { void *l = ZPABIN($3.n, $1.n, $4.n); ZPAINT(l, 0, $5.i); $$.n = ZPAUN(ZN_NOT, l); }
  | K_EXISTS '(' sel_expr ')'              { ZPAKID($1.n, 0, $3.n); $$ = $1; }
  ;

compare
  : T_CMP                                  { $$ = $1; }
  | T_EQU                                  { $$ = $1; }
  ;

quantifier
  : K_ALL                                  { $$ = $1; }
  | K_ANY                                  { $$ = $1; }
  ;

like_pattern
  : T_STRING                               { $$ = $1; }
  | T_PARM                                 { $$ = $1; }
  ;

/* $$.i: the escape character, 0 for none. */
like_escape
  : %empty                                 { $$.i = 0; }
  | K_ESCAPE T_STRING                      { $$.i = static_cast<const QNOCONST *>($2.n)->len ? static_cast<const QNOCONST *>($2.n)->data[0] : 0; }
  | T_LBRACE K_ESCAPE T_STRING '}'         { $$.i = static_cast<const QNOCONST *>($3.n)->len ? static_cast<const QNOCONST *>($3.n)->data[0] : 0; }
  ;

/* ---- expressions ---- */
expr_list
  : expr                                   { $$.n = ZPAZEB(nullptr, $1.n); }
  | expr_list ',' expr                     { $$.n = ZPAZEB($1.n, $3.n); }
  ;

expr
  : expr T_PLUS expr                       { $$.n = ZPABIN($2.n, $1.n, $3.n); }
  | expr T_MINUS expr                      { $$.n = ZPABIN($2.n, $1.n, $3.n); }
  | expr T_CONCAT expr                     { $$.n = ZPABIN($2.n, $1.n, $3.n); }
  | expr T_STAR expr                       { $$.n = ZPABIN($2.n, $1.n, $3.n); }
  | expr T_SLASH expr                      { $$.n = ZPABIN($2.n, $1.n, $3.n); }
  | T_MINUS primary                        { $$.n = ZPAUN(ZN_MINUS, $2.n); }
  | T_PLUS primary                         { $$ = $2; }
  | primary                                { $$ = $1; }
  ;

primary
  : column                                 { $$ = $1; }
  | '(' expr ')'                           { $$ = $2; }
  | '(' sel_expr ')'                       { $$ = $2; }
  | aggregate '(' expr ')'                 { ZPAKID($1.n, 0, $3.n); $$ = $1; }
  | aggregate '(' K_ALL expr ')'           { ZPAKID($1.n, 0, $4.n); $$ = $1; }
  | aggregate '(' K_DISTINCT expr ')'      { ZPAKID($3.n, 0, $4.n); ZPAKID($1.n, 0, $3.n); $$ = $1; }
  | aggregate '(' T_STAR ')'
      { if (*static_cast<int *>($1.n) != ZN_COUNT) { zpa.tokpos = $3.i; ZPAFAIL(nullptr); }
        ZPAKID($1.n, 0, N(COLALL)); $$ = $1; }
  | T_FUNC '(' ')'                         { $$.n = ZPAFNC($1.i, nullptr); }
  | T_FUNC '(' expr_list ')'               { $$.n = ZPAFNC($1.i, $3.n); }
  | K_CONVERT '(' expr ',' T_ODBCTYPE ')'  { $$.n = ZPAFNC(ZFN_CONVERT, ZPAZEB(ZPAZEB(nullptr, $3.n), $5.n)); }
  | K_CAST '(' expr K_AS data_type ')'     { $$.n = ZPAFNC(ZFN_CONVERT, ZPAZEB(ZPAZEB(nullptr, $3.n), $5.n)); }
  | K_CONCAT '(' expr ',' expr ')'         { $$.n = ZPABIN(N(CONCAT), $3.n, $5.n); }
  | K_POSITION '(' expr K_IN expr ')'      { $$.n = ZPAFNC(ZFN_INSTR, ZPAZEB(ZPAZEB(nullptr, $5.n), $3.n)); }
  | K_CASE expr case_values case_else K_END
      { void *l = ZPAZEB(nullptr, $2.n); ZPALIST(l, $3.n); if ($4.n) ZPAZEB(l, $4.n); $$.n = ZPAFNC(ZFN_DECODE, l); }
  | K_CASE case_conds case_else K_END
      { void *l = $2.n; if ($3.n) ZPAZEB(l, $3.n); $$.n = ZPAFNC(ZFN_CASE, l); }
  | K_NULL                                 { $$.n = ZPACONST(1, 0, nullptr); }
  | T_INT                                  { $$ = $1; }
  | T_DEC                                  { $$ = $1; }
  | T_STRING                               { $$ = $1; }
  | T_PARM                                 { $$ = $1; }
  | T_DTESC                                { $$ = $1; }
  | K_SYSDATE                              { $$.n = ZPAFNC(ZFN_NOW, nullptr); }
  ;

aggregate
  : K_AVG { $$ = $1; } | K_MAX { $$ = $1; } | K_MIN { $$ = $1; } | K_SUM { $$ = $1; } | K_COUNT { $$ = $1; }
  ;

case_values
  : K_WHEN expr K_THEN expr                { $$.n = ZPAZEB(ZPAZEB(nullptr, $2.n), $4.n); }
  | case_values K_WHEN expr K_THEN expr    { $$.n = ZPAZEB(ZPAZEB($1.n, $3.n), $5.n); }
  ;

case_conds
  : K_WHEN cond K_THEN expr                { $$.n = ZPAZEB(ZPAZEB(nullptr, $2.n), $4.n); }
  | case_conds K_WHEN cond K_THEN expr     { $$.n = ZPAZEB(ZPAZEB($1.n, $3.n), $5.n); }
  ;

case_else
  : %empty                                 { $$.n = nullptr; }
  | K_ELSE expr                            { $$ = $2; }
  ;

/* ---- data types ---- */
data_type
  : K_CHAR                                 { $$.n = ZPADAT(1, 1, 0); }
  | K_CHAR '(' T_INT ')'                   { $$.n = ZPADAT(1, $3.i, 0); }
  | K_CHAR K_VARYING '(' T_INT ')'         { $$.n = ZPADAT(1, $4.i, 0); }
  | K_NCHAR                                { $$.n = ZPADAT(83, 2, 0); }
  | K_NCHAR '(' T_INT ')'                  { $$.n = ZPADAT(83, $3.i > 0 ? 2 * $3.i : $3.i, 0); }
  | K_NCHAR K_VARYING '(' T_INT ')'        { $$.n = ZPADAT(83, $4.i > 0 ? 2 * $4.i : $4.i, 0); }
  | K_DATE                                 { $$.n = ZPADAT(12, $1.i ? 4 : 10, 0); }
  | K_DEC                                  { $$.n = ZPADAT(2, 10, 0); }
  | K_DEC '(' T_INT ')'                    { $$.n = ZPADAT(2, $3.i, 0); }
  | K_DEC '(' T_INT ',' T_INT ')'          { $$.n = ZPADAT(2, $3.i, $5.i); }
  | K_REAL                                 { $$.n = ZPADAT(2, 8, 6); }
  | K_FLOAT                                { $$.n = ZPADAT(2, 16, 6); }
  | K_DOUBLE                               { $$.n = ZPADAT(2, 16, 6); }
  | K_DOUBLE K_PRECISION                   { $$.n = ZPADAT(2, 16, 6); }
  | K_INT                                  { $$.n = ZPADAT(0, 4, 0); }
  | K_SMALLINT                             { $$.n = ZPADAT(0, 2, 0); }
  ;

/* ---- changes ---- */
insert
  : K_INSERT K_INTO table_name K_VALUES '(' expr_list ')'
      { void *i = N(INSERT); ZPASETL(i, 1, $6.n); ZPAKID(i, 0, $3.n); $$.n = i; }
  | K_INSERT K_INTO table_name '(' column_list ')' K_VALUES '(' expr_list ')'
      { void *i = N(INSERT); ZPASETL(i, 0, $5.n); ZPASETL(i, 1, $9.n); ZPAKID(i, 0, $3.n); $$.n = i; }
  ;

update
  : K_UPDATE table_name K_SET set_list where_clause
      {
        void *src = $2.n;
        if ($5.n) { void *f = N(FILTER); ZPAKID(f, 0, $5.n); ZPAKID(f, 1, src); src = f; }
        void *u = N(UPDATE); ZPASETL(u, 0, $4.n); ZPAKID(u, 0, src); $$.n = u;
      }
  ;

set_list
  : set_item                               { $$.n = ZPAZEB(nullptr, $1.n); }
  | set_list ',' set_item                  { $$.n = ZPAZEB($1.n, $3.n); }
  ;

set_item
  : column T_EQU expr                      { void *m = N(MOVE); ZPAKID(m, 0, $3.n); ZPAKID(m, 1, $1.n); $$.n = m; }
  ;

delete
  : K_DELETE K_FROM table_name where_clause
      {
        void *src = $3.n;
        if ($4.n) { void *f = N(FILTER); ZPAKID(f, 0, $4.n); ZPAKID(f, 1, src); src = f; }
        void *d = N(DELETE); ZPAKID(d, 0, src); $$.n = d;
      }
  ;

/* ---- definitions ---- */
create
  : K_CREATE K_TABLE table_name '(' element_list ')'
      { void *c = N(CRETAB); ZPASETL(c, 0, $5.n); ZPAKID(c, 0, $3.n); $$.n = c; }
  | K_CREATE index_kind K_INDEX T_NAME K_ON table_name '(' index_cols ')'
      { void *c = N(CREIDX); ZPAINT(c, 0, $2.i); ZPASETL(c, 0, $8.n); ZPAKID(c, 0, $4.n); ZPAKID(c, 1, $6.n); $$.n = c; }
  | K_CREATE K_VIEW table_name view_cols K_AS query_expr view_check
      { void *c = N(CREVIEW); ZPAINT(c, 0, $7.i); if ($4.n) ZPASETL(c, 0, $4.n); ZPAKID(c, 0, $3.n); ZPAKID(c, 1, $6.n); $$.n = c; }
  | K_CREATE K_SYNONYM T_NAME K_FOR table_name
      { ZPAKID($5.n, 3, $3.n); void *c = N(CRESYN); ZPAKID(c, 0, $5.n); $$.n = c; }
  ;

index_kind
  : %empty                                 { $$.i = 0; }
  | K_UNIQUE                               { $$.i = 1; }
  | K_PRIMARY K_KEY                        { $$.i = 2; }
  ;

index_cols
  : index_col                              { $$.n = ZPAZEB(nullptr, $1.n); }
  | index_cols ',' index_col               { $$.n = ZPAZEB($1.n, $3.n); }
  ;

index_col
  : T_NAME order_dir                       { void *s = N(SORTCOL); ZPAINT(s, 0, $2.i); ZPAKID(s, 0, ZPACOL($1.n, nullptr, nullptr)); $$.n = s; }
  ;

view_cols
  : %empty                                 { $$.n = nullptr; }
  | '(' name_list ')'                      { $$ = $2; }
  ;

view_check
  : %empty                                 { $$.i = 0; }
  | K_WITH K_CHECK K_OPTION                { $$.i = 1; }
  ;

element_list
  : element                                { $$.n = ZPAZEB(nullptr, $1.n); }
  | element_list ',' element               { $$.n = ZPAZEB($1.n, $3.n); }
  ;

element
  : column_def                             { $$ = $1; }
  | K_UNIQUE '(' name_list ')'             { void *u = N(UNQCON); ZPAINT(u, 0, 0); ZPASETL(u, 0, $3.n); $$.n = u; }
  | K_PRIMARY K_KEY '(' name_list ')'      { void *u = N(UNQCON); ZPAINT(u, 0, 1); ZPASETL(u, 0, $4.n); $$.n = u; }
  ;

/* COLDEF: NUL 1 when NULL is allowed; UNQ 0 none, 1 UNIQUE, 2 PRIMARY KEY. */
column_def
  : T_NAME data_type null_spec unique_spec
      {
        void *c = N(COLDEF);
        ZPAINT(c, 0, $3.i && !$4.i); ZPAINT(c, 1, $4.i);
        ZPAKID(c, 0, $2.n); ZPAKID(c, 1, $1.n); $$.n = c;
      }
  ;

null_spec
  : %empty                                 { $$.i = 1; }
  | K_NULL                                 { $$.i = 1; }
  | K_NOT K_NULL                           { $$.i = 0; }
  ;

unique_spec
  : %empty                                 { $$.i = 0; }
  | K_UNIQUE                               { $$.i = 1; }
  | K_PRIMARY K_KEY                        { $$.i = 2; }
  ;

alter
  : K_ALTER K_TABLE table_name K_ADD column_def
      { void *a = N(ALTER); ZPAKID(a, 0, $5.n); ZPAKID(a, 1, $3.n); $$.n = a; }
  | K_ALTER K_TABLE table_name K_DROP T_NAME
      { void *d = N(DROP); ZPAKID(d, 0, $5.n); void *a = N(ALTER); ZPAKID(a, 0, d); ZPAKID(a, 1, $3.n); $$.n = a; }
  | K_ALTER K_TABLE table_name K_RENAME T_NAME K_TO T_NAME
      { void *r = ZPABIN(N(RENAME), $5.n, $7.n); void *a = N(ALTER); ZPAKID(a, 0, r); ZPAKID(a, 1, $3.n); $$.n = a; }
  ;

drop
  : K_DROP K_TABLE table_name              { void *d = N(DROP); ZPAKID(d, 0, $3.n); $$.n = d; }
  | K_DROP K_INDEX table_name              { void *d = N(DROP); *static_cast<int *>($3.n) = ZN_INDEX; ZPAKID(d, 0, $3.n); $$.n = d; }
  | K_DROP K_VIEW table_name               { void *d = N(DROP); *static_cast<int *>($3.n) = ZN_VIEW; ZPAKID(d, 0, $3.n); $$.n = d; }
  | K_DROP K_SYNONYM T_NAME                { void *d = N(DROP); void *t = ZPATAB(nullptr, nullptr, $3.n);
                                             *static_cast<int *>(t) = ZN_SYNONYM; ZPAKID(d, 0, t); $$.n = d; }
  ;

/* RENAME: AUX 0 for a table, 1 for a view. */
rename
  : K_RENAME K_TABLE table_name K_TO table_name { $$.n = ZPABIN(N(RENAME), $3.n, $5.n); }
  | K_RENAME K_VIEW T_NAME K_TO T_NAME     { $$.n = ZPABIN(N(RENAME), $3.n, $5.n); ZPAINT($$.n, 0, 1); }
  ;

/* ---- rights ---- */
grant
  : K_GRANT rights K_TO T_NAME             { void *g = N(GRANT); ZPAINT(g, 0, $2.i); ZPAKID(g, 0, $4.n); $$.n = g; }
  | K_GRANT rights K_TO T_NAME K_IDENTIFIED K_BY T_NAME
      { void *g = N(GRANT); ZPAINT(g, 0, $2.i); ZPAKID(g, 0, $4.n); ZPAKID(g, 1, $7.n); $$.n = g; }
  | K_GRANT privileges K_ON table_name K_TO name_list grant_option
      { $$.n = ZPAAUTH(ZN_GRANT2, $2.i, $4.n, $6.n); }
  ;

grant_option
  : %empty
  | K_WITH K_GRANT K_OPTION
  ;

revoke
  : K_REVOKE rights K_FROM T_NAME          { void *g = N(REVOKE); ZPAINT(g, 0, $2.i); ZPAKID(g, 0, $4.n); $$.n = g; }
  | K_REVOKE privileges K_ON table_name K_FROM name_list { $$.n = ZPAAUTH(ZN_REVOKE2, $2.i, $4.n, $6.n); }
  ;

/* Right bits: 1 DBA, 2 CONNECT, 4 RESOURCE. */
rights
  : right                                  { $$ = $1; }
  | rights ',' right                       { $$.i = $1.i | $3.i; }
  ;

right
  : K_DBA                                  { $$.i = 1; }
  | K_CONNECT                              { $$.i = 2; }
  | K_RESOURCE                             { $$.i = 4; }
  ;

/* Privilege bits: 1 SELECT, 2 INSERT, 4 UPDATE, 8 DELETE. */
privileges
  : K_ALL K_PRIVILEGES                     { $$.i = 15; }
  | privilege_list                         { $$ = $1; }
  ;

privilege_list
  : privilege                              { $$ = $1; }
  | privilege_list ',' privilege           { $$.i = $1.i | $3.i; }
  ;

privilege
  : K_SELECT                               { $$.i = 1; }
  | K_INSERT                               { $$.i = 2; }
  | K_UPDATE                               { $$.i = 4; }
  | K_DELETE                               { $$.i = 8; }
  ;

/* ---- SET ---- */
setstmt
  : K_SET K_PASSWORD T_NAME T_NAME         { void *p = N(PASSWORD); ZPAKID(p, 0, $3.n); ZPAKID(p, 1, $4.n); $$.n = p; }
  | K_SET K_OPTION option                  { $$.n = N(NOOP); }
  ;

/* The option names are plain names; the date forms take the DATE token. */
option
  : T_NAME K_ON                            { ZPAOPT(0, static_cast<QNOIDENT *>($1.n)->name, 1, 0, nullptr); }
  | T_NAME K_OFF                           { ZPAOPT(0, static_cast<QNOIDENT *>($1.n)->name, 0, 0, nullptr); }
  | T_NAME T_STRING                        { ZPAOPT(1, static_cast<QNOIDENT *>($1.n)->name, 0, 0, $2.n); }
  | T_NAME T_INT                           { ZPAOPT(2, static_cast<QNOIDENT *>($1.n)->name, $2.i, 0, nullptr); }
  | T_NAME T_INT T_INT                     { ZPAOPT(3, static_cast<QNOIDENT *>($1.n)->name, $2.i, $3.i, nullptr); }
  | K_DATE T_STRING                        { ZPAOPT(4, nullptr, 0, 0, $2.n); }
  | K_DATE T_INT T_STRING                  { ZPAOPT(4, nullptr, $2.i, 0, $3.n); }
  ;

%%
