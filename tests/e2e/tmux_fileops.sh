#!/usr/bin/env bash
# The file commands typed as a user types them, in a real terminal: C, M,
# D, R, A, F4, > and W on a real directory in a private tmux server, with
# the file system and the screen checked after each.
#
#   tmux_fileops.sh TAVIK_BINARY
set -u

. "$(dirname "$0")/tmux_lib.sh"
tmux_test fileops TAVIK_BINARY "$@"
tavik=$1
data=$work/data
step="start"

# The header names the directory of the list, or in a Where list the
# directory of the result under the cursor; it is repainted while the
# module waits for a key.
header_names() {
    capture || return 1
    head -n 1 <<< "$screen" | grep -qF -- " $1 "
}
# The list row under the cursor is the one painted black on white (rows
# 3 to 23; row 1, the header, may be too).
cursor_entry() {
    tmux_ capture-pane -p -e 2>/dev/null | sed -n '3,23p' |
        grep -m 1 $'^\(\e\[[0-9;]*m\)*\e\[\([0-9]*;\)*47m' |
        sed $'s/\e\[[0-9;]*m//g' | awk '{ print $1 }'
}
cursor_is() { [ "$(cursor_entry)" = "$1" ]; }
cursor_moved_from() { local now; now=$(cursor_entry); [ -n "$now" ] && [ "$now" != "$1" ]; }
goto_entry() {
    tmux_ send-keys Home
    wait_for 3 cursor_is "$(tmux_ capture-pane -p | sed -n '3p' | awk '{ print $1 }')" ||
        fail "Home did not put the cursor on the first entry"
    local tries
    for tries in $(seq 30); do
        cursor_is "$1" && return 0
        local before
        before=$(cursor_entry)
        tmux_ send-keys Down
        wait_for 3 cursor_moved_from "$before" || fail "the cursor did not reach $1 (stuck on $before)"
    done
    fail "no entry $1 in the list"
}
type_text() { tmux_ send-keys -l -- "$1"; }
read_only() { [ -f "$1" ] && [ "$(stat -c %A "$1" | cut -c 3)" = "-" ]; }

mkdir -p "$data/SUB/DEEP" "$work/state"
for f in A B C D; do echo "content of $f" > "$data/$f.TXT"; done
echo "one" > "$data/W.DAT"
echo "kept" > "$data/secret.txt"
echo "two" > "$data/SUB/X.DAT"
echo "three" > "$data/SUB/DEEP/Z.DAT"
cp "$data/A.TXT" "$work/A.orig"
cp "$data/B.TXT" "$work/B.orig"
cp "$data/D.TXT" "$work/D.orig"

printf -v command "%q --state-dir %q --drive C=%q --cwd 'C:\\' FH 'C:\\' 2> %q; echo \$? > %q" \
    "$tavik" "$work/state" "$data" "$work/stderr" "$status"
start_session sh -c "$command"
wait_for 10 shows_all "Folderhop: file manager for TAVIK 61B" || fail "no title screen"
tmux_ send-keys x
wait_for 5 shows_all " A.TXT " " W.DAT " " SUB " || fail "the list of C:\\ did not come"

step="C (copy A.TXT to a new directory)"
goto_entry A.TXT
tmux_ send-keys C
wait_for 3 shows_all ' Copy C:\A.TXT to ? ' || fail "no destination question"
type_text NEWDIR
tmux_ send-keys Enter
wait_for 5 same_content "$work/A.orig" "$data/NEWDIR/A.TXT" || fail "NEWDIR/A.TXT is not a copy of A.TXT"
same_content "$work/A.orig" "$data/A.TXT" || fail "the copy changed A.TXT"
shows_all " A.TXT " || fail "A.TXT left the list"
shows_none "could not be copied" || fail "a copy that was made is reported as failed"

step="M (move B.TXT into that directory: a rename, with nothing to delete)"
goto_entry B.TXT
tmux_ send-keys M
wait_for 3 shows_all ' Move C:\B.TXT to ? ' || fail "no destination question"
type_text NEWDIR
tmux_ send-keys Enter
wait_for 5 absent "$data/B.TXT" || fail "B.TXT is still in C:\\"
shows_none "Are you sure you want to delete" || fail "a move by rename asked to delete"
same_content "$work/B.orig" "$data/NEWDIR/B.TXT" || fail "NEWDIR/B.TXT is not B.TXT"
wait_for 3 shows_none " B.TXT " || fail "B.TXT is still in the list"

step="D (delete C.TXT)"
goto_entry C.TXT
tmux_ send-keys D
wait_for 3 shows_all ' Are you sure you want to delete C:\C.TXT ? ' || fail "no delete question"
tmux_ send-keys y Enter
wait_for 5 absent "$data/C.TXT" || fail "C.TXT was not deleted"
wait_for 3 shows_none " C.TXT " || fail "C.TXT is still in the list"

step="R (rename D.TXT to E.TXT)"
goto_entry D.TXT
tmux_ send-keys R
wait_for 3 shows_all ' Rename file to ? D.TXT' || fail "no rename question with the old name offered"
tmux_ send-keys E Enter # over the first letter of the offered name
wait_for 5 same_content "$work/D.orig" "$data/E.TXT" || fail "E.TXT is not the renamed D.TXT"
absent "$data/D.TXT" || fail "D.TXT is still there"
wait_for 3 shows_all " E.TXT " || fail "E.TXT is not in the list"
shows_none " D.TXT " || fail "D.TXT is still in the list"

step="A (set the read-only letter of E.TXT)"
cursor_is E.TXT || goto_entry E.TXT
tmux_ send-keys A
wait_for 3 shows_all ' Attributes for E.TXT ? ' '(A=Archive,S=System,H=Hidden,R=Readonly)' ||
    fail "no attributes question"
tmux_ send-keys Right Right Right R Enter # the fourth letter is R
wait_for 5 read_only "$data/E.TXT" || fail "E.TXT is not read-only: $(stat -c %A "$data/E.TXT")"
tmux_ send-keys A
wait_for 3 shows_all ' Attributes for E.TXT ? ' || fail "no attributes question the second time"
grep -qE -- ' Attributes for E\.TXT \? [A ][S ][H ]R\*' <<< "$screen" || fail "the offered letters lack R"
tmux_ send-keys Enter # keeps them
wait_for 3 shows_none ' Attributes for E.TXT ? ' || fail "the attributes question stayed"
read_only "$data/E.TXT" || fail "ENTER on the offered letters changed them"

step="A (hide secret.txt, a name the host holds in lower case)"
goto_entry SECRET.TXT
tmux_ send-keys A
wait_for 3 shows_all ' Attributes for SECRET.TXT ? ' || fail "no attributes question"
tmux_ send-keys Right Right H Enter # the third letter is H
wait_for 3 shows_none ' Attributes for SECRET.TXT ? ' || fail "the attributes question stayed"

step="F4 (the selection list shows the selection left before)"
goto_entry SUB
tmux_ send-keys Enter
wait_for 5 shows_all " X.DAT " " DEEP " || fail "the list of C:\\SUB\\ did not come"
tmux_ send-keys F4
wait_for 3 shows_all " List of directory and file selections:" ' 1  C:\*.*' " Select directory by number : " ||
    fail "the selection list does not show C:\\*.*"
tmux_ send-keys 1 Enter
# C:\ read again: the directory made by the copy is in the list now.
wait_for 5 shows_all " NEWDIR " " E.TXT " " SUB " || fail "choosing 1 did not bring back C:\\"
shows_none " X.DAT " || fail "the list of C:\\SUB\\ is still shown"

step="D (the hidden file, read again with the list, asks first and stays)"
goto_entry SECRET.TXT
tmux_ send-keys D
wait_for 3 shows_all ' Are you sure you want to delete C:\SECRET.TXT ? Y' || fail "no delete question"
tmux_ send-keys Enter
wait_for 3 shows_all ' Warning! File C:\SECRET.TXT has System/Hidden attributes. Delete ? N' ||
    fail "no warning that SECRET.TXT is hidden"
tmux_ send-keys Enter # the offered N
wait_for 3 shows_none ' Warning! File C:\SECRET.TXT ' || fail "the warning stayed"
same_content <(echo kept) "$data/secret.txt" || fail "secret.txt is not kept as it was"

step="> (a system command)"
tmux_ send-keys '>'
wait_for 3 shows_all " System command ? " || fail "no system command question"
type_text "echo hello"
tmux_ send-keys Enter
wait_for 5 shows_all "hello" "Press any key!" || fail "the command's output and Press any key! did not show"
shows_none " NEWDIR " || fail "the screen was not cleared for the command"
tmux_ send-keys x
wait_for 5 shows_all " NEWDIR " " E.TXT " || fail "the list did not come back after the key"

step="W (find *.DAT)"
tmux_ send-keys W
wait_for 3 shows_all " File(s) to find ? " || fail "no find question"
type_text "*.DAT"
tmux_ send-keys Enter
wait_for 5 shows_all " Z.DAT " " X.DAT " " W.DAT " "3 files from 3 directories" || fail "the results are not all shown"
for entry in 'Z.DAT C:\SUB\DEEP\' 'X.DAT C:\SUB\' 'W.DAT C:\'; do
    name=${entry% *}
    dir=${entry#* }
    goto_entry "$name"
    wait_for 4 header_names "$dir" || fail "the header does not name $dir with the cursor on $name"
done

step="F8 (leave)"
tmux_ send-keys F8
wait_for 5 has_ended || fail "tavik did not end after F8"
[ "$(cat "$status")" = 1 ] || fail "tavik ended with status $(cat "$status") after F8, not 1"
echo "tmux_fileops: passed (C, M, D, R, A, F4, > and W)"
exit 0
