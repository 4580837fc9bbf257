#!/usr/bin/env bash
# FH ?? in a real terminal: the help pager shows its text and prompt in tmux,
# and Enter ends the module so that tavik exits with status 0.
#
#   tmux_help.sh TAVIK_BINARY
set -u

. "$(dirname "$0")/tmux_lib.sh"
tmux_test help TAVIK_BINARY "$@"
tavik=$1

PROMPT="Load lines by '+'  |  Interrupt by ENTER!"
HELP_LINE="F7 to return back to TAVIK 61B EDITOR"
CREDIT="Folderhop: file manager for TAVIK 61B"

printf -v command "%q --state-dir %q FH '??' 2> %q; echo \$? > %q" \
    "$tavik" "$work/state" "$work/stderr" "$status"
start_session sh -c "$command"
wait_for 10 shows_all "$PROMPT" "$HELP_LINE" ||
    fail "the help pager did not show its text and the prompt"
grep -qF -- "$CREDIT" <<< "$screen" || fail "the credit line is not on the screen"

tmux_ send-keys Enter
wait_for 5 has_ended || fail "tavik did not end after Enter"
[ "$(cat "$status")" = 0 ] || fail "tavik ended with status $(cat "$status") after Enter, not 0"
echo "tmux_help: passed"
exit 0
