# shellcheck shell=bash
# What the tmux tests share: a private tmux server, a scratch directory that
# goes with it, and the helpers that wait for the screen and read it.
#
#   . "$(dirname "$0")/tmux_lib.sh"
#   tmux_test NAME ARGUMENT "$@"

# Takes the script's arguments, which must be one program (ARGUMENT names it
# in the usage message). The server is named after the process so that tests
# run side by side each have their own; $status is where the script has the
# program's exit status written, since the pane goes when the program ends.
tmux_test() {
    local what=$1 argument=$2
    shift 2
    if [ $# -ne 1 ] || [ ! -x "$1" ]; then
        echo "usage: $0 $argument" >&2
        exit 2
    fi
    name=tmux_$what
    server=fh$what$$
    work=$(mktemp -d "${TMPDIR:-/tmp}/fh$what.XXXXXX")
    status=$work/status
    trap cleanup EXIT
}

# -L keeps the test off the user's own server and the user off the test's.
tmux_() { tmux -L "$server" "$@"; }

# -f /dev/null: a user's tmux.conf could rebind keys or change the pane.
start_session() {
    tmux_ -f /dev/null new-session -d -x 80 -y 25 "$@" || fail "cannot start tmux"
}

cleanup() {
    tmux_ kill-server 2>/dev/null
    # tmux leaves the socket of a private server behind.
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$server"
    # A test may leave files read-only.
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}

screen=""
step=""
# Shows the screen the capture helpers kept last; a script whose helpers
# keep none is shown the pane as it is at the failure.
fail() {
    echo "$name: ${step:+$step: }$*" >&2
    echo "--- screen:" >&2
    if [ -n "$screen" ]; then
        echo "$screen" >&2
    else
        tmux_ capture-pane -p >&2 2>/dev/null
    fi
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
capture() { screen=$(tmux_ capture-pane -p 2>/dev/null); }
shows_all() {
    capture || return 1
    local text
    for text in "$@"; do
        grep -qF -- "$text" <<< "$screen" || return 1
    done
}
shows_none() {
    capture || return 1
    local text
    for text in "$@"; do
        grep -qF -- "$text" <<< "$screen" && return 1
    done
    return 0
}
# Whether a line of the screen matches the extended expression $1. A screen
# is painted a piece at a time: what says it is up may show before its rows.
shows_line() { capture && grep -qE -- "$1" <<< "$screen"; }
has_ended() { [ -s "$status" ]; }

# What the host file system holds.
same_content() { [ -f "$2" ] && cmp -s "$1" "$2"; }
absent() { [ ! -e "$1" ]; }
