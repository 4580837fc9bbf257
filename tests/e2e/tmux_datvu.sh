#!/usr/bin/env bash
# The data programs in a real terminal, as a user meets them: ENTER on a
# data file of the demo tree shows it as a table that scrolls, Tab keeping
# every field in view when all fit; VARON
# changes a field's activation and saves it, a second run reads it back,
# and the module's list still summarises the file by its fields.
#
#   tmux_datvu.sh TAVIK_BINARY
set -u

. "$(dirname "$0")/tmux_lib.sh"
tmux_test datvu TAVIK_BINARY "$@"
tavik=$1
bin=$(dirname "$tavik")
demo=$work/demo
mkdir -p "$work/state"
"$bin/fhsamples" demo "$demo" > /dev/null || fail "fhsamples demo failed"

# Runs tavik with WORDS... in a new session, its status into $status.
run_tavik() {
    rm -f "$status"
    local command
    printf -v command "%q --state-dir %q --drive C=%q --cwd 'C:\\DATA\\' " "$tavik" "$work/state" "$demo"
    for word in "$@"; do
        printf -v command "%s %q" "$command" "$word"
    done
    tmux_ kill-server 2>/dev/null
    start_session sh -c "$command 2> $work/stderr; echo \$? > $status"
}

step="ENTER on SURVEY.QDA"
run_tavik FH 'C:\DATA\SURVEY.QDA'
wait_for 10 shows_all "Folderhop: file manager for TAVIK 61B" || fail "no title screen"
tmux_ send-keys x
wait_for 5 shows_all "SURVEY.QDA" "AGE;SEX;INCOME" || fail "the list does not show SURVEY.QDA and its fields"
tmux_ send-keys Enter
wait_for 5 shows_all "Obs AGE SEX INCOME" "Observation 1 of 12" ":Observation" || fail "no table"

step="scroll the table"
tmux_ send-keys Down Down Right Right
wait_for 3 shows_all "Observation 3 of 12" "Field 3: INCOME" || fail "the cell did not move"
wait_for 3 shows_line '^ +3 +31 +32 +\. *$' || fail "observation 3 does not show its missing INCOME"
tmux_ send-keys End
wait_for 3 shows_all "Observation 12 of 12" || fail "End did not reach the last observation"
tmux_ send-keys Home
wait_for 3 shows_all "Observation 1 of 12" "Field 1: AGE" || fail "Home did not come back"
tmux_ send-keys Tab
wait_for 3 shows_all "Obs AGE SEX INCOME" "Field 3: INCOME" || fail "Tab with every field on the screen did not keep them there"
tmux_ send-keys Escape
wait_for 5 shows_all "AGE;SEX;INCOME" || fail "Esc did not go back to the list"
tmux_ send-keys F8
wait_for 5 has_ended || fail "tavik did not end after F8"

step="VARON: change, save"
run_tavik --program 'DF\VARON.EXE' FILE ACTIVATE 'C:\DATA\SURVEY.QDA'
wait_for 5 shows_all "3 fields" "Activation" || fail "no field list"
tmux_ send-keys Down Q
wait_for 3 shows_all "Changed" || fail "the change is not shown"
tmux_ send-keys Enter
wait_for 5 has_ended || fail "VARON did not end after Enter"
[ "$(cat "$status")" = 0 ] || fail "VARON ended with status $(cat "$status")"
[ "$(od -An -c -j 113 -N 1 "$demo/DATA/SURVEY.QDA" | tr -d ' ')" = Q ] || fail "SEX's activation is not Q in the file"

step="VARON: read back"
run_tavik --program 'DF\VARON.EXE' FILE ACTIVATE 'C:\DATA\SURVEY.QDA'
wait_for 5 shows_all "3 fields" || fail "no field list"
wait_for 3 shows_line '^ +2  SEX +Q *$' || fail "SEX does not read back as Q"
tmux_ send-keys Escape
wait_for 5 has_ended || fail "VARON did not end after Esc"

step="the summary after the save"
run_tavik FH 'C:\DATA\SURVEY.QDA'
wait_for 10 shows_all "Folderhop: file manager for TAVIK 61B" || fail "no title screen"
tmux_ send-keys x
wait_for 5 shows_all "AGE;SEX;INCOME" || fail "the summary changed after the save"
tmux_ send-keys F8
wait_for 5 has_ended || fail "tavik did not end after F8"
echo "tmux_datvu: passed"
exit 0
