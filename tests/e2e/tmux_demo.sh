#!/usr/bin/env bash
# The demo tree as a user walks it in a real terminal: ENTER on a file of
# each kind shows it through its viewer; in the text viewer a page, a
# search and "+" that loads lines into the sheet; F shows the free space,
# F1 the key help.
#
#   tmux_demo.sh TAVIK_BINARY
set -u

. "$(dirname "$0")/tmux_lib.sh"
tmux_test demo TAVIK_BINARY "$@"
tavik=$1
demo=$work/demo
step="start"

last_row_shows() {
    capture || return 1
    tail -n 1 <<< "$screen" | grep -qF -- "$1"
}
# Loads the one file PATH (a DOS path) and shows it with ENTER.
show() {
    step="ENTER on $1"
    tmux_ send-keys L
    wait_for 6 last_row_shows "Files to load ?" || fail "no load question"
    tmux_ send-keys Home C-End
    tmux_ send-keys -l -- "$1"
    tmux_ send-keys Enter
    wait_for 10 shows_all " ${1##*\\} " "F8=Exit" || fail "the file was not listed"
    tmux_ send-keys Enter
}
back_to_list() {
    wait_for 10 shows_all "F8=Exit" || fail "the list did not come back"
}

"$(dirname "$tavik")/fhsamples" demo "$demo" > /dev/null || fail "no demo tree"
mkdir -p "$work/state"
printf -v command "LC_ALL=C.UTF-8 %q --state-dir %q --drive C=%q --cwd 'C:\\' --sheet-out %q FH 2> %q; echo \$? > %q" \
    "$tavik" "$work/state" "$demo" "$work/sheet.txt" "$work/stderr" "$status"
start_session sh -c "$command"
wait_for 10 shows_all "Folderhop: file manager for TAVIK 61B" || fail "no title screen"
tmux_ send-keys x
wait_for 10 shows_all " ARCHIVE " " README.TXT " || fail "no list of the demo tree"

show 'C:\DATA\RAW\LOG1990.TXT'
wait_for 10 shows_all "Record 1 of the raw survey export" "LOG1990.TXT" || fail "the text viewer did not show the file"
tmux_ send-keys PgDn
wait_for 6 shows_all "Record 23 of the raw" || fail "PgDn did not page"
tmux_ send-keys /
wait_for 6 last_row_shows "Find:" || fail "no search question"
tmux_ send-keys -l -- "record 70 "
tmux_ send-keys Enter
wait_for 6 shows_all "Record 70 of the raw" || fail "the search did not find record 70"
tmux_ send-keys +
tmux_ send-keys Escape
back_to_list

show 'C:\DATA\SURVEY.QDA'
wait_for 10 shows_all "Obs AGE SEX INCOME" "Observation 1 of 12" || fail "the data viewer did not show the table"
tmux_ send-keys Down Right
wait_for 6 shows_all "Observation 2 of 12" "Field 2: SEX" || fail "the data viewer's cell did not move"
tmux_ send-keys Escape
back_to_list

step="alt-F6 on SURVEY.QDA (change an activation, save, read it back)"
tmux_ send-keys M-F6
wait_for 10 shows_all "3 fields" "Activation" || fail "alt-F6 did not show the activations"
tmux_ send-keys Down Q
wait_for 6 shows_all "Changed" || fail "the change is not shown"
tmux_ send-keys Enter
back_to_list
tmux_ send-keys M-F6
wait_for 10 shows_all "3 fields" || fail "alt-F6 did not show the activations again"
wait_for 3 shows_line '^ +2  SEX +Q *$' || fail "SEX does not read back as Q"
tmux_ send-keys Escape
back_to_list

show 'C:\ARCHIVE\NAMES.ZIP'
wait_for 10 shows_all "README.TXT" "Größe.txt" "ÄRGER.TXT" || fail "the zip listing does not show its members"
tmux_ send-keys Escape
back_to_list
show 'C:\ARCHIVE\TOOLS.LZH'
wait_for 10 shows_all "GUIDE.TXT" "Größe.txt" || fail "the lzh listing does not show its members"
tmux_ send-keys Escape
back_to_list

show 'C:\PICTURES\VGA.SPX'
wait_for 10 shows_all "C:\PICTURES\VGA.SPX  640x480 mode 18" "MODE=" || fail "the picture viewer did not show the picture"
wait_for 3 shows_line '[▀▄█]' || fail "the picture has no half blocks"
tmux_ send-keys Escape
back_to_list

show 'C:\MATRICES\CORR.MAT'
wait_for 10 shows_all "CORRELATIONS" "AGE       1.00000  0.12000 -0.45000" || fail "the matrix display did not show the matrix"
tmux_ send-keys Escape
back_to_list

show 'C:\TUTOR\MYFAM.TUT'
wait_for 10 shows_all "MYFAM-START:" "MYFAM-MENU:" "MYFAM-EXIT:" || fail "the drovo family did not show its members"
tmux_ send-keys Escape
back_to_list

step="F (free space)"
tmux_ send-keys F
wait_for 10 shows_all "Disk" "Free" || fail "no free-space report"
tmux_ send-keys Escape
back_to_list

step="F1 (key help)"
tmux_ send-keys F1
wait_for 10 shows_all "Browse by arrow keys" "F1 to display this help" || fail "F1 did not show the key help"
tmux_ send-keys Enter
back_to_list

step="F8 (leave)"
tmux_ send-keys F8
wait_for 10 has_ended || fail "tavik did not end after F8"
grep -qF "Record 70 of the raw survey export" "$work/sheet.txt" || fail "+ did not load the lines into the sheet: $(head -5 "$work/sheet.txt")"
echo "tmux_demo: passed"
exit 0
