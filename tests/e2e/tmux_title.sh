#!/usr/bin/env bash
# The list is read while the title screen waits for its key: what changes
# meanwhile without changing the directory's own entries (a file written
# to, a file made in a subdirectory) is in the list the key brings up.
#
#   tmux_title.sh TAVIK_BINARY
set -u

. "$(dirname "$0")/tmux_lib.sh"
tmux_test title TAVIK_BINARY "$@"
tavik=$1
data=$work/data
step="start"

row_shows() {
    capture || return 1
    grep -F -- "$1" <<< "$screen" | grep -qF -- "$2"
}

mkdir -p "$data/SUB" "$work/state"
printf '12345' > "$data/A.TXT"
touch -d '2001-01-01 12:00' "$data/SUB"
printf -v command "%q --state-dir %q --drive C=%q --cwd 'C:\\' FH 2> %q; echo \$? > %q" \
    "$tavik" "$work/state" "$data" "$work/stderr" "$status"

# Brings the title screen up, runs `$1` while it waits, and takes its key.
list_after() {
    rm -f "$status"
    start_session sh -c "$command"
    wait_for 10 shows_all "Press ENTER" || fail "no title screen"
    sleep 0.5 # the list read ahead has long been read
    "$1"
    tmux_ send-keys Enter
    wait_for 5 shows_all " A.TXT " " SUB " || fail "no list after the title screen"
}
leave() {
    tmux_ send-keys F8
    wait_for 5 has_ended || fail "tavik did not end after F8"
}
write_to_a() { printf '67890123' >> "$data/A.TXT"; }
make_in_sub() { printf 'inside' > "$data/SUB/C.TXT"; }

step="a file written to"
list_after write_to_a
row_shows " A.TXT " " 13 " || fail "A.TXT does not show the 13 bytes it has"
leave

step="a file made in a subdirectory"
list_after make_in_sub
row_shows " SUB " " $(date +%d.%m.%y) " || fail "SUB does not show the date of the file made in it"
leave
echo "tmux_title: passed"
exit 0
