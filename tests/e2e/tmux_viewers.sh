#!/usr/bin/env bash
# The viewers in a real terminal: a key typed as a viewer is left (in the
# same burst as the key that leaves it, or a moment after) reaches the list;
# in a terminal smaller than the screen a viewer's text stays in view.
#
#   tmux_viewers.sh TAVIK_BINARY
set -u

. "$(dirname "$0")/tmux_lib.sh"
tmux_test viewers TAVIK_BINARY "$@"
tavik=$1
data=$work/data
step="start"

mkdir -p "$data" "$work/state"
for name in A B C D E F; do
    echo "text of $name" > "$data/$name.TXT"
done
fhsamples=$(dirname "$tavik")/fhsamples
"$fhsamples" spx "$data/P1.SPX" --mode 13 > /dev/null || fail "no picture P1.SPX"
"$fhsamples" spx "$data/P2.SPX" --mode 18 > /dev/null || fail "no picture P2.SPX"

printf -v command "LC_ALL=C.UTF-8 %q --state-dir %q --drive C=%q --cwd 'C:\\' FH 2> %q; echo \$? > %q" \
    "$tavik" "$work/state" "$data" "$work/stderr" "$status"
start_session sh -c "$command"
wait_for 10 shows_all "Press ENTER" || fail "no title screen"
tmux_ send-keys x
wait_for 10 shows_all " A.TXT " " P2.SPX " "F8=Exit" || fail "no list"

# The viewer of NAME is up: its status line names the file.
viewer_of() { shows_all " C:\\$1 "; }
either_viewer() { viewer_of "$1" || viewer_of "$2"; }
list_back() { shows_all "F8=Exit" && shows_none " C:\\$1 "; }

# Each case leaves the viewer of SHOWN, the file under the cursor, with
# LEAVE, types Up after DELAY seconds (0: in the same burst), and then ENTER
# must show the file ABOVE it, whose viewer the next case leaves. The picture viewer is left with Enter, the text viewer
# with Esc.
CASES=(
    "P2.SPX Enter 0 P1.SPX"
    "P1.SPX Enter 0.2 F.TXT"
    "F.TXT Escape 0 E.TXT"
    "E.TXT Escape 0.05 D.TXT"
    "D.TXT Escape 0.15 C.TXT"
    "C.TXT Escape 0.3 B.TXT"
    "B.TXT Escape 0.45 A.TXT"
)
tmux_ send-keys End
wait_for 5 shows_line '^ P2\.SPX' || fail "End did not move to P2.SPX"
tmux_ send-keys Enter
for entry in "${CASES[@]}"; do
    read -r shown leave delay above <<< "$entry"
    step="$leave then Up after ${delay}s in the viewer of $shown"
    wait_for 10 viewer_of "$shown" || fail "the viewer of $shown did not come"
    if [ "$delay" = 0 ]; then
        tmux_ send-keys "$leave" Up
    else
        tmux_ send-keys "$leave"
        sleep "$delay"
        tmux_ send-keys Up
    fi
    wait_for 10 list_back "$shown" || fail "the list did not come back"
    tmux_ send-keys Enter
    wait_for 10 either_viewer "$above" "$shown" || fail "no viewer came after ENTER"
    viewer_of "$above" || fail "Up was lost: ENTER showed $shown again, not $above"
done
tmux_ send-keys Escape
wait_for 10 list_back "A.TXT" || fail "the list did not come back"

# A terminal smaller than the screen shows the part of it around the
# cursor: a viewer keeps its cursor where its text is read.
step="a terminal of 60x15"
tmux_ resize-window -x 60 -y 15 || fail "tmux cannot resize the window"
wait_for 10 shows_all "F8=Exit" || fail "the list is not shown in the smaller terminal"
tmux_ send-keys Enter
wait_for 10 shows_all " C:\\A.TXT " "text of A" || fail "the text viewer's first line is out of view"
tmux_ send-keys Escape
wait_for 10 list_back "A.TXT" || fail "the list did not come back"
tmux_ send-keys End
wait_for 5 shows_line '^ P2\.SPX' || fail "End did not move to P2.SPX"
tmux_ send-keys Enter
wait_for 10 shows_all " C:\\P2.SPX  640x480 mode 18" || fail "the picture viewer's status is out of view"
tmux_ send-keys Escape
wait_for 10 list_back "P2.SPX" || fail "the list did not come back"

step="F8 (leave)"
tmux_ send-keys F8
wait_for 10 has_ended || fail "tavik did not end after F8"
echo "tmux_viewers: ${#CASES[@]} keys after a viewer and two viewers in a small terminal passed"
exit 0
