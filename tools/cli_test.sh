#!/bin/bash
# The command line of fhsamples: what each option puts where, and that a
# failure names the file and leaves neither it nor a temporary file behind.
# Usage: cli_test.sh FHSAMPLES
set -u
fhsamples=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
umask 022
fh() { "$fhsamples" "$@"; }
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# What a file holds: text or hex bytes at an offset, its size, mtime or mode.
probe() { # kind file offset length
    case $1 in
    text) dd if="$2" bs=1 skip="$3" count="$4" 2>/dev/null ;;
    hex) od -An -tx1 -j "$3" -N "$4" "$2" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//' ;;
    size) stat -c %s "$2" ;;
    mtime) date -r "$2" '+%F %T' ;;
    mode) stat -c %a "$2" ;;
    esac
}

# command | file | kind | offset | length | expected
while IFS='|' read -r command file kind offset length want; do
    rm -f "$dir/$file"
    (cd "$dir" && eval "$command")
    status=$?
    if [ $status -ne 0 ]; then
        fail "$command: exit status $status"
        continue
    fi
    got=$(probe "$kind" "$dir/$file" "$offset" "$length")
    [ "$got" = "$want" ] || fail "$command: $kind $offset: expected '$want', found '$got'"
done <<'EOF'
fh edt SALES.EDT --title "Figures for May"|SALES.EDT|text|101|29| SAVE SALES / Figures for May
fh edt S.EDT --name SALES --title "Figures for May" --line "MONTH=MAY"|S.EDT|text|202|10| MONTH=MAY
fh edt R.EDT --first-line "save NOSLASH" --line-length 40|R.EDT|text|0|12|TAVIK61ED 40
fh edt R.EDT --first-line "save NOSLASH" --line-length 40|R.EDT|text|41|12|save NOSLASH
fh edt R.EDT --first-line "save NOSLASH" --line-length 40|R.EDT|size|||80
fh edt N.EDT --title "Årsbok"|N.EDT|hex|111|1|8f
fh edt D.EDT --title x --mtime "1999-12-31 23:59:58"|D.EDT|mtime|||1999-12-31 23:59:58
fh qda L.QDA --fields AGE,SEX --count 7 --record-length 300|L.QDA|hex|30|8|07 00 2c 01 40 00 00 00
fh qda L.QDA --fields AGE,SEX --count 7 --record-length 300|L.QDA|text|96|3|SEX
fh qda F.QDA --fields AGE,SEX --field-size 20 --first-record 40|F.QDA|hex|32|4|14 00 28 00
fh qda F.QDA --fields AGE,SEX --field-size 20 --first-record 40|F.QDA|text|60|3|SEX
fh qda E.QDA --fields ,B|E.QDA|hex|64|2|20 20
fh qda T.QDA --fields AGE --truncate 254|T.QDA|size|||254
fh qda P.QDA --fields A --read-only|P.QDA|mode|||444
fh qda A.QDA --fields AGE,SEX,INCOME --activations 'X-'|A.QDA|hex|80|2|00 58
fh qda A.QDA --fields AGE,SEX,INCOME --activations 'X-'|A.QDA|hex|112|2|00 2d
fh qda A.QDA --fields AGE,SEX,INCOME --activations 'X-'|A.QDA|hex|144|2|00 41
fh qda N.QDA --fields AGE,SEX --field-size 17|N.QDA|hex|80|2|00 53
fh qda M.QDA --fields A,B --observations 2 --missing 2:1|M.QDA|hex|144|16|00 00 00 00 00 00 f8 7f 00 00 00 00 00 00 36 40
fh mat S.MAT --type 10 --rows 3|S.MAT|text|0|22|MATRIX61D 3 3 1 8 8 10
fh mat S.MAT --type 10 --rows 3|S.MAT|size|||352
fh mat W.MAT --row-labels A,B --column-labels LONGLABEL1,X|W.MAT|text|0|22|MATRIX61D 2 2 1 8 10 0
fh mat V.MAT --rows 1 --columns 2 --values 1.5,-20.25|V.MAT|hex|288|8|00 00 00 00 00 40 34 c0
fh mat H.MAT --heading CORR --text "first text"|H.MAT|text|128|10|first text
fh mat H.MAT --heading CORR --text "first text"|H.MAT|text|256|4|CORR
fh mat O.MAT --magic MATRIX61|O.MAT|text|0|9|MATRIX61 
fh spx P.SPX --mode 18 --size 640x480|P.SPX|hex|0|8|a5 82 12 00 80 02 e0 01
fh spx M.SPX --mode 13 --mark|M.SPX|hex|0|8|a5 82 0d 00 40 01 c8 00
fh spx Q.SPX --mode 19 --picture-bytes 0|Q.SPX|hex|0|2|13 00
fh spx Q.SPX --mode 19 --picture-bytes 0|Q.SPX|size|||2
fh spx B.SPX --mode 13 --picture bars|B.SPX|size|||32002
fh spx B.SPX --mode 13 --picture bars|B.SPX|hex|11|2|00 11
fh spx W.SPX --mode 18 --size 3x2 --picture bars|W.SPX|hex|8|4|05 a0 fa 50
fh spx W.SPX --mode 18 --size 3x2 --picture bars|W.SPX|size|||12
fh spx L.SPX --mode 18 --size 3x2 --picture-bytes 6|L.SPX|size|||14
fh tut F.TUT --members START,MENU,EXIT|F.TUT|text|0|22|TAVIK 61B DROVOS@ 0003
fh tut B.TUT --members A --count-text "  12"|B.TUT|text|17|5|   12
fh tut D.TUT --keys "FH *.EDT"|D.TUT|hex|0|9|46 48 20 2a 2e 45 44 54 0d
fh tut Z.TUT --family|Z.TUT|size|||22
EOF

# command before | command | file | part of the message
# The file must not be left (or, when something was written before, must be
# unchanged), and no temporary file may stay in the directory.
while IFS='|' read -r before command file message; do
    rm -rf "${dir:?}"/* "$dir"/.[!.]*
    [ -z "$before" ] || (cd "$dir" && eval "$before") || fail "$before: failed"
    [ -z "$before" ] || cp "$dir/$file" "$dir.before"
    (cd "$dir" && eval "$command") 2>"$dir.err"
    status=$?
    [ $status -eq 1 ] || fail "$command: exit status $status, not 1"
    grep -qF -e "$file: $message" "$dir.err" || fail "$command: message '$(cat "$dir.err")'"
    if [ -n "$before" ]; then
        cmp -s "$dir/$file" "$dir.before" || fail "$command: $file changed"
    elif [ -f "$dir/$file" ]; then
        fail "$command: $file left behind"
    fi
    leftovers=$(find "$dir" -name '.*' ! -path "$dir")
    [ -z "$leftovers" ] || fail "$command: left $leftovers"
done <<'EOF'
|fh qda NODIR/X.QDA --fields A|NODIR/X.QDA|cannot create a temporary file
|fh mat BAD.MAT --type 10 --rows 3 --values 1,2,3|BAD.MAT|3 values given; a matrix of type 10 with 3 rows and 3 columns stores 6
|fh edt LONG.EDT --line-length 20 --title "far too long for twenty"|LONG.EDT|sheet line
|fh edt U.EDT --title "€uro"|U.EDT|"€uro" cannot be written in code page 437
|fh edt R.EDT --first-line X --title Y|R.EDT|--first-line replaces
|fh spx S.SPX --mode 18 --size 640|S.SPX|--size wants WIDTHxHEIGHT
|fh spx S.SPX --mode 18 --picture photo|S.SPX|--picture wants card, bars or gradient
|fh qda Q.QDA --fields A --count nine|Q.QDA|--count wants a whole number
|fh qda Q.QDA --fields A --colour red|Q.QDA|unknown option --colour
|fh qda Q.QDA --fields A --field-size 17 --activations X|Q.QDA|field "A" has no room for its activation
|fh qda Q.QDA --fields A --activations XY|Q.QDA|more activations (2) than fields (1)
|fh qda Q.QDA --fields A --observations 2 --missing 3:1|Q.QDA|missing value 3:1 is outside
|fh qda Q.QDA --fields A --observations 2 --missing 1|Q.QDA|--missing wants observation:field pairs
|fh tut T.TUT --members A --truncate 99|T.TUT|--truncate 99 is outside 0 to 42
|fh mat M.MAT --mtime yesterday|M.MAT|--mtime wants
|mkdir ADIR; fh edt ADIR --title x|ADIR|cannot put the written file in place
|ulimit -f 1; fh mat BIG.MAT --rows 91 --columns 90|BIG.MAT|cannot write
fh mat KEEP.MAT --rows 2|ulimit -f 1; fh mat KEEP.MAT --rows 91 --columns 90|KEEP.MAT|cannot write
EOF
rm -f "$dir.err" "$dir.before"

fh --help | grep -q '^Usage: fhsamples' || fail "--help"

[ $failures -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "all passed"
