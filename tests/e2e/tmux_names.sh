#!/usr/bin/env bash
# UTF-8 names in a real terminal under a UTF-8 locale: the list shows them
# in their own letters, a letter typed in the terminal's encoding reaches
# the host as the same letter, and a question keeps its row in sight while
# the window is made smaller and larger; Where finds files by host name.
#
#   tmux_names.sh TAVIK_BINARY
set -u

. "$(dirname "$0")/tmux_lib.sh"
tmux_test names TAVIK_BINARY "$@"
tavik=$1
data=$work/data
step="start"

last_row_shows() {
    capture || return 1
    tail -n 1 <<< "$screen" | grep -qF -- "$1"
}
first_row_shows() {
    capture || return 1
    head -n 1 <<< "$screen" | grep -qF -- "$1"
}
pane_is() { [ "$(tmux_ display-message -p '#{pane_height}x#{pane_width}')" = "$1" ]; }
resize() {
    tmux_ resize-window -x "$2" -y "$1"
    wait_for 3 pane_is "$1x$2" || fail "the window did not become $1x$2"
}

mkdir -p "$data" "$work/state"
echo "anger" > "$data/Ärger.txt"
echo "sales" > "$data/Försäljning per månad.txt"
echo "plain" > "$data/PLAIN.TXT"
cp "$data/PLAIN.TXT" "$work/PLAIN.orig"

printf -v command "LC_ALL=C.UTF-8 %q --state-dir %q --drive C=%q --cwd 'C:\\' FH 2> %q; echo \$? > %q" \
    "$tavik" "$work/state" "$data" "$work/stderr" "$status"
start_session sh -c "$command"
wait_for 10 shows_all "Folderhop: file manager for TAVIK 61B" || fail "no title screen"
tmux_ send-keys x

step="a list of UTF-8 names"
# A name that fits 8.3 in code page 437 is itself; a longer one is an alias
# with its host name beside it.
wait_for 5 shows_all " ÄRGER.TXT " "Försäljning per månad.txt" " PLAIN.TXT " || fail "the names are not shown in their letters"

step="R (a name typed with ö)"
tmux_ send-keys Home Down R # the list's order: the alias, PLAIN.TXT, ÄRGER.TXT (Ä is 142)
wait_for 3 shows_all ' Rename file to ? PLAIN.TXT' || fail "no rename question with PLAIN.TXT offered"
tmux_ send-keys C-End # clears the field from the cursor on
tmux_ send-keys -l -- "öl.txt"
wait_for 3 shows_all ' Rename file to ? öl.txt' || fail "ö did not reach the field"
tmux_ send-keys Enter
wait_for 5 same_content "$work/PLAIN.orig" "$data/ÖL.TXT" || fail "the host has no ÖL.TXT in UTF-8: $(ls "$data")"
absent "$data/PLAIN.TXT" || fail "PLAIN.TXT is still there"
wait_for 3 shows_all " ÖL.TXT " || fail "ÖL.TXT is not in the list"

step="D (a question while the window is resized)"
tmux_ send-keys Home
tmux_ send-keys D
wait_for 3 last_row_shows "Are you sure you want to delete" || fail "no delete question"
resize 12 60
wait_for 3 last_row_shows "Are you sure" || fail "the question left the last row of a 12x60 window"
resize 6 30
wait_for 3 last_row_shows "? " || fail "the answer field left the last row of a 6x30 window"
resize 25 80
wait_for 3 first_row_shows "TAVIK 61B" || fail "the header did not come back at 25x80"
wait_for 3 last_row_shows "Are you sure you want to delete" || fail "the question did not come back at 25x80"
tmux_ send-keys N Enter
wait_for 3 shows_none "Are you sure" || fail "the question stayed after N"
[ "$(ls "$data" | wc -l)" = 3 ] || fail "N deleted something: $(ls "$data")"

step="W (host names and links)"
# Where finds the host names an alias hides, does not go through a link
# to a directory, names each result's directory on its row, and the header
# names the directory of the result under the cursor.
mkdir "$data/sub"
touch "$data/README.md.gz" "$data/readme-notes.txt" "$data/sub/Readme.txt"
ln -s sub "$data/loop"
tmux_ send-keys W
wait_for 3 shows_all " File(s) to find ? " || fail "no Where question"
tmux_ send-keys -l -- "readme*"
tmux_ send-keys Enter
wait_for 5 shows_all "README.md.gz" "readme-notes.txt" "Readme.txt" 'C:\SUB\' \
    " 3 files from 2 directories" || fail "Where did not find the host names"
shows_none 'LOOP' || fail "Where went through a link to a directory"
wait_for 3 first_row_shows ' C:\SUB\ ' || fail "the header does not name the result's directory"
tmux_ send-keys Down
wait_for 3 first_row_shows '   C:\ ' || fail 'the header did not follow the cursor to C:\'

step="F8 (leave)"
tmux_ send-keys F8
wait_for 5 has_ended || fail "tavik did not end after F8"
echo "tmux_names: passed"
exit 0
