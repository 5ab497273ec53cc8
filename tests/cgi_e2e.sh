#!/bin/sh
# End-to-end checks of programs run as CGI programs (A_CGI=1, no terminal):
# the request from QUERY_STRING or a POST body, HTML templates filled from
# the program's items, the header written once, redirects, a form read back
# into the items, and stop messages written as a page.
# usage: cgi_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

# cgi NAME EXPECTED_RC EXPECTED_STDOUT -- ENV...: runs program FORMS with
# the environment given and the request body on standard input (file body).
cgi() {
  name=$1 rc_want=$2 out_want=$3
  shift 4
  env A_CGI=1 "$@" "$cobexec" FORMS <"$work/body" >"$work/out" 2>"$work/err"
  rc=$?
  if [ "$rc" -ne "$rc_want" ]; then fail "$name: rc $rc (want $rc_want)"; return; fi
  if [ "$(cat "$work/out")" != "$out_want" ]; then fail "$name: stdout"; return; fi
  echo "ok   $name"
}
: >"$work/body"

# item LABEL: the form item of descriptor D-LABEL named by D-N-LABEL.
item() { printf '        LdB D-N%s\n        Ext2 0x80 | 39, D-%s >> 8, D-%s & 255, 0, 0\n' "$1" "$1" "$1"; }
display_form() { printf '        Ext2 0x80 | 40, D-%s >> 8, D-%s & 255\n' "$1" "$1"; }
accept_form() { printf '        Ext2 0x80 | 41, D-%s >> 8, D-%s & 255\n' "$1" "$1"; }

# FORMS (its exit status is RETURN-CODE, C$GETCGI's result: the value's
# length, 255 for -1): C$GETCGI of "name" into NAME, then the form of NAME and OTHER
# shown with the template page, then with no template (the debug list);
# then the form NUM and TXT accepted and shown again.
asm FORMS.zak <<EOF
        .program FORMS
        .data
RC:     .value x"0000"
GETCGI: .value "C\$GETCGI"
KNAME:  .value "name"
NAME:   .value "          "
OTHER:  .value "B<&>"
NUM:    .value "999"
TXT:    .value "xxxxx"
LNAME:  .value "name "
LOTHER: .value "other"
LNUM:   .value "num"
LTXT:   .value "txt"
PAGE:   .value "page"
BLANK:  .value " "
        .desc
        .word 0
D-GETCGI: .descriptor type=10, size=8, at=GETCGI
D-KNAME:  .descriptor type=10, size=4, at=KNAME
D-NAME:   .descriptor type=10, size=10, at=NAME
D-OTHER:  .descriptor type=10, size=4, at=OTHER
D-NUM:    .descriptor type=16, size=3, at=NUM, digits=3
D-TXT:    .descriptor type=10, size=5, at=TXT
D-NNAME:  .descriptor type=10, size=5, at=LNAME
D-NOTHER: .descriptor type=10, size=5, at=LOTHER
D-NNUM:   .descriptor type=10, size=3, at=LNUM
D-NTXT:   .descriptor type=10, size=3, at=LTXT
D-PAGE:   .descriptor type=10, size=4, at=PAGE
D-BLANK:  .descriptor type=10, size=1, at=BLANK
        .code
        Param D-KNAME, 0
        Param D-NAME, 0
        Call D-GETCGI
$(item NAME)
$(item OTHER)
$(display_form PAGE)
$(item NAME)
$(display_form BLANK)
$(item NUM)
$(item TXT)
$(accept_form BLANK)
$(item NUM)
$(item TXT)
$(display_form BLANK)
        Stop 0
EOF

mkdir tpl
printf '<P>%%%%NAME%%%% and %%%%OTHER%%%%</P>\n<I>%%%%MISSING%%%%</I> 100%%%%\n' >tpl/page.html
head="Content-type: text/html${nl}Pragma: no-cache${nl}"
cgi "GET: the template filled, the header written once for two forms, the form read back" 7 \
  "${head}${nl}<P>J$(printf '\303\266')rg X and B<&></P>${nl}<I>%%MISSING%%</I> 100%%${nl}name = J$(printf '\303\266')rg X<BR>${nl}num = 042<BR>${nl}txt = hi<BR>" -- \
  QUERY_STRING='a=1&A=2&name=J%C3%B6rg+X&flag&x=1&num=42&txt=hi' HTML_TEMPLATE_PREFIX="$work/tpl"
empty_page() { # NUM TXT: the page of a request without name
  echo "${head}${nl}<P> and B<&></P>${nl}<I>%%MISSING%%</I> 100%%${nl}name = <BR>${nl}num = $1<BR>${nl}txt = $2<BR>"
}
cgi "a form accepted without its values: a numeric item 0, another a space" 255 "$(empty_page 000 '')" -- \
  QUERY_STRING='' HTML_TEMPLATE_PREFIX="$work/tpl"
printf 'CGI_CLEAR_MISSING_VALUES 0\n' >"$work/keep.cfg"
cgi "CGI_CLEAR_MISSING_VALUES off keeps the items" 255 "$(empty_page 999 xxxxx)" -- \
  QUERY_STRING='' HTML_TEMPLATE_PREFIX="$work/tpl" A_CONFIG="$work/keep.cfg"

# POST reads CONTENT_LENGTH bytes of the standard input; the line end that
# closes the body is not part of it.
printf 'name=Post+Body\r\nnot=read' >"$work/body"
cgi "POST: CONTENT_LENGTH bytes of the standard input" 9 \
  "${head}${nl}<P>Post Body and B<&></P>${nl}<I>%%MISSING%%</I> 100%%${nl}name = Post Body<BR>${nl}num = 000<BR>${nl}txt = <BR>" -- \
  REQUEST_METHOD=post CONTENT_LENGTH=16 QUERY_STRING='name=query' HTML_TEMPLATE_PREFIX="$work/tpl"
for length in -5 12x '' 99999999999999999999 20000000; do
  cgi "POST: the impossible length '$length' gives an empty request" 255 "$(empty_page 000 '')" -- \
    REQUEST_METHOD=POST CONTENT_LENGTH="$length" HTML_TEMPLATE_PREFIX="$work/tpl"
done
: >"$work/body"

cgi "a template that cannot be opened: the message names the last path tried" 255 \
  "${head}${nl}Can't open HTML template \"$work/none/page\"<BR>${nl}name = <BR>${nl}num = 000<BR>${nl}txt = <BR>" -- \
  HTML_TEMPLATE_PREFIX="$work/none"

# A name with "://" is a redirect: the Location line (cut at a line end,
# so that the program's text cannot add headers) and an empty line.
redirect() { # PROGRAM HEX-TEXT
  asm "$1.zak" <<EOF
        .program $1
        .data
RC:     .value x"0000"
URL:    .value x"$2"
        .desc
        .word 0
D-URL:  .descriptor type=10, size=$((${#2} / 2)), at=URL
        .code
$(display_form URL)
        Stop 0
EOF
}
redirect REDIR "$(printf 'http://example.com/a?b=1   ' | od -An -tx1 | tr -d ' \n')"
check "a redirect writes only the Location line and an empty line" 0 "Location: http://example.com/a?b=1" "" -- \
  env A_CGI=1 "$cobexec" REDIR
[ "$(wc -c <"$work/out")" -eq 36 ] && echo "ok   the redirect ends with an empty line" ||
  fail "the redirect ends with an empty line"
redirect INJECT "$(printf 'http://a/b\r\nSet-Cookie: x=1' | od -An -tx1 | tr -d ' \n')"
check "a redirect is cut at its first line end" 0 "Location: http://a/b" "" -- env A_CGI=1 "$cobexec" INJECT

# A stop message becomes a page, its markup characters written as text.
asm STOPPER.zak <<'EOF'
        .program STOPPER
        .data
RC:     .value x"0000"
PNAME:  .value "A<B&C"
        .desc
        .word 0
D-PNAME: .descriptor type=10, size=5, at=PNAME
        .code
        Call D-PNAME
        Stop 0
EOF
run env A_CGI=1 "$cobexec" STOPPER
if [ "$(out_line 1)" = "Content-type: text/html" ] && grep -q 'A&lt;B&amp;C' "$work/out" &&
  ! grep -q 'A<B' "$work/out"; then
  echo "ok   a stop message naming A<B&C is a page showing A&lt;B&amp;C"
else
  fail "a stop message naming A<B&C is a page showing A&lt;B&amp;C"
fi

e2e_finish
