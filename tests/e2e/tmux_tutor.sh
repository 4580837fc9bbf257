#!/usr/bin/env bash
# Recording a run in a real terminal and playing it back as a user would:
# shown key by key, made faster with +, paused by a key, stopped with the
# full stop, after which the keyboard has the run.
#
#   tmux_tutor.sh TAVIK_BINARY
set -u

. "$(dirname "$0")/tmux_lib.sh"
tmux_test tutor TAVIK_BINARY "$@"
tavik=$1
data=$work/data
tut=$work/state/demo.tut
step="start"

last_row_shows() {
    capture || return 1
    tail -n 1 <<< "$screen" | grep -qF -- "$1"
}
run() {
    rm -f "$status"
    printf -v command "LC_ALL=C.UTF-8 %q --state-dir %q --drive C=%q --cwd 'C:\\' --state-out %q %s FH 2> %q; echo \$? > %q" \
        "$tavik" "$work/state" "$data" "$work/state.txt" "$*" "$work/stderr" "$status"
    start_session sh -c "$command"
    wait_for 10 shows_all "Folderhop: file manager for TAVIK 61B" || fail "no title screen"
    tmux_ send-keys x
}
mkdir -p "$data/REPORTS" "$work/state"
for file in ALPHA.TXT BETA.TXT GAMMA.TXT; do echo "$file" > "$data/REPORTS/$file"; done
echo "zeta" > "$data/ZETA.TXT"

step="recording (browse, enter a directory, sort)"
run --tutor record "$tut"
wait_for 5 shows_all " REPORTS " || fail "no list"
tmux_ send-keys Home Enter
wait_for 5 shows_all " ALPHA.TXT " " GAMMA.TXT " || fail "REPORTS was not entered"
tmux_ send-keys Down Down S
wait_for 3 last_row_shows "SORT=" || fail "no sort question"
tmux_ send-keys C-End -- -NAME Enter
wait_for 3 shows_all " GAMMA.TXT " || fail "no list after the sort"
tmux_ send-keys Up Down Up Down F8
wait_for 5 has_ended || fail "the recording run did not end after F8"
[ -s "$tut" ] || fail "nothing was recorded"
recorded=$(wc -c < "$tut")

step="playback, each key shown"
kill_server() { tmux_ kill-server 2>/dev/null; }
kill_server
run --tutor play "$tut" --tutor-delay 20 --tutor-display 1
wait_for 5 last_row_shows "Enter" || fail "the played Enter was not shown on the bottom row"
tmux_ send-keys +
wait_for 10 last_row_shows "Down" || fail "the played Down was not shown"

step="a key pauses playback"
tmux_ send-keys p
sleep 1.5 # the key shown before the pause is held and done first
# The header's clock goes on; nothing else may.
capture
paused=$(tail -n +2 <<< "$screen")
sleep 2
capture
[ "$(tail -n +2 <<< "$screen")" = "$paused" ] || fail "playback went on during the pause"
tmux_ send-keys q

step="the full stop ends playback"
wait_for 10 last_row_shows "SORT=" || fail "playback did not go on to the sort"
tmux_ send-keys .
sleep 0.5
tmux_ send-keys Enter F8
wait_for 5 has_ended || fail "the keyboard did not have the run after the full stop"
grep -q '^tutor_mode=0$' "$work/state.txt" || fail "the mode written back is not 0: $(cat "$work/state.txt")"
grep -q '^tutor_delay=19$' "$work/state.txt" || fail "+ did not make playback faster: $(cat "$work/state.txt")"
[ "$(wc -c < "$tut")" = "$recorded" ] || fail "playback changed the tutor file"
echo "tmux_tutor: passed"
exit 0
