#!/usr/bin/env bash
# FH ?? in a real terminal: the help pager shows its text and prompt in tmux,
# and Enter ends the module so that tavik exits with status 0.
#
#   tmux_help.sh TAVIK_BINARY
set -u

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 TAVIK_BINARY" >&2
    exit 2
fi
tavik=$1
server=fhhelp$$
work=$(mktemp -d /tmp/fhhelp.XXXXXX)
status=$work/status

tmux_() { tmux -L "$server" "$@"; }
cleanup() {
    tmux_ kill-server 2>/dev/null
    # tmux leaves the socket of a private server behind.
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$server"
    rm -rf "$work"
}
trap cleanup EXIT

screen=""
fail() {
    echo "tmux_help: $*" >&2
    echo "--- screen:" >&2
    echo "$screen" >&2
    [ -s "$work/stderr" ] && { echo "--- stderr:" >&2; cat "$work/stderr" >&2; }
    exit 1
}

# Polls `condition` every 20 ms for at most `limit` seconds.
wait_for() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -le "$deadline" ] || return 1
        sleep 0.02
    done
}

# Keeps the last screen seen, so that a failure can show it after the
# program (and with it the pane) is gone.
shows_all() {
    screen=$(tmux_ capture-pane -p 2>/dev/null) || return 1
    local text
    for text in "$@"; do
        grep -qF -- "$text" <<< "$screen" || return 1
    done
}
has_ended() { [ -s "$status" ]; }

PROMPT="Load lines by '+'  |  Interrupt by ENTER!"
HELP_LINE="F7 to return back to TAVIK 61B EDITOR"
CREDIT="Folderhop: file manager for TAVIK 61B"

printf -v command "%q --state-dir %q FH '??' 2> %q; echo \$? > %q" \
    "$tavik" "$work/state" "$work/stderr" "$status"
tmux_ -f /dev/null new-session -d -x 80 -y 25 sh -c "$command" || fail "cannot start tmux"
wait_for 10 shows_all "$PROMPT" "$HELP_LINE" ||
    fail "the help pager did not show its text and the prompt"
grep -qF -- "$CREDIT" <<< "$screen" || fail "the credit line is not on the screen"

tmux_ send-keys Enter
wait_for 5 has_ended || fail "tavik did not end after Enter"
[ "$(cat "$status")" = 0 ] || fail "tavik ended with status $(cat "$status") after Enter, not 0"
echo "tmux_help: passed"
exit 0
