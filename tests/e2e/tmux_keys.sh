#!/usr/bin/env bash
# Every key a user types in tmux must reach the module as its key code: sends
# each key of the table to the keycodes program in a private tmux server and
# reads back the code it wrote.
#
#   tmux_keys.sh KEYCODES_BINARY
set -u

. "$(dirname "$0")/tmux_lib.sh"
tmux_test keys KEYCODES_BINARY "$@"
keycodes=$1
out=$work/codes

lines_of() { [ -f "$out" ] && wc -l < "$out" || echo 0; }
has_lines() { [ "$(lines_of)" -ge "$1" ]; }
# Keeps no screen, so that a failure shows the pane as it is then, not as it
# was when the program said it was ready.
screen_shows() { tmux_ capture-pane -p | grep -qF -- "$1"; }
server_gone() { ! tmux_ has-session 2>/dev/null; }

# tmux key names as send-keys takes them ('+' between presses sent by
# separate calls, one right after the other), and the code each must give.
KEYS=(
    "F1 144" "F2 1" "F3 180" "F4 183" "F5 181" "F6 176" "F7 182" "F8 178"
    "F9 18" "F10 127" "PPage 2" "NPage 6" "C-End 5" "Tab 9" "Home 11"
    "End 186" "Enter 13" "IC 18" "DC 127" "Escape 128" "Right 28" "Left 29"
    "BSpace 29" "Up 30" "Down 31" "BTab 220" "M-F3 177" "M-F4 185"
    "M-F5 179" "M-F6 26" "M-F7 12" "M-F8 32" "M-F9 14" "M-F10 23" "C-a 1"
    "F11 32" "x 120" "Escape+3 180" "Escape+0 127"
)

# The pane's TERM changes only the terminfo entry the program reads, not
# what tmux sends. tmux's own entry names the modified keys (Alt-F3 comes as
# ESC [1;3R), the older screen entry does not: the keys must come through
# under both.
for term in tmux-256color screen; do
    rm -f "$out" "$status"
    printf -v command 'TERM=%q %q %q %q 2> %q; echo $? > %q' \
        "$term" "$keycodes" "$out" "$work" "$work/stderr" "$status"
    start_session "$command"
    wait_for 10 screen_shows "keycodes: ready" || fail "TERM=$term: keycodes did not show 'keycodes: ready'"

    count=0
    for entry in "${KEYS[@]}"; do
        key=${entry% *}
        expected=${entry##* }
        if [ "$(lines_of)" -ne "$count" ]; then
            fail "TERM=$term: the key before $key gave more than one code:" \
                "$(tail -n +"$((count + 1))" "$out" | tr '\n' ' ')"
        fi
        IFS=+ read -r -a presses <<< "$key"
        for press in "${presses[@]}"; do
            tmux_ send-keys "$press" || fail "tmux cannot send $press"
        done
        count=$((count + 1))
        wait_for 3 has_lines "$count" || fail "TERM=$term: no code came for $key (expected $expected)"
        code=$(sed -n "${count}p" "$out")
        [ "$code" = "$expected" ] || fail "TERM=$term: $key gave code $code, expected $expected"
    done

    tmux_ send-keys q q
    wait_for 5 has_ended || fail "TERM=$term: keycodes did not end after q q"
    [ "$(cat "$status")" = 0 ] || fail "TERM=$term: keycodes ended with status $(cat "$status")"
    rest=$(tail -n +"$((count + 1))" "$out" | tr '\n' ' ')
    [ "$rest" = "113 113 " ] || fail "TERM=$term: the last key and q q gave codes $rest"
    # The session ended with the program; the next one starts a new server.
    wait_for 5 server_gone || fail "TERM=$term: the tmux server did not end"
done
echo "tmux_keys: ${#KEYS[@]} keys passed under TERM=tmux-256color and TERM=screen"
exit 0
