#!/usr/bin/env bash
# Ctrl-C during a long call of the Octave modules: an interactive octave-cli
# is sent SIGINT a second into each call, and must answer with the call's
# "Interrupted." error and take the next command, within a bound far above
# the second or so it takes (without the interrupt the calls run for hours).
#   octave_interrupt_test.sh <octave-cli> <toolbox dir>
set -u
octave=$1
toolbox=$2
bound=20

coproc OCTAVE { exec "$octave" --norc --quiet --no-history --interactive 2>&1; }
pid=$OCTAVE_PID
trap 'kill "$pid" 2>/dev/null' EXIT
say() { printf '%s\n' "$1" >&"${OCTAVE[1]}"; }
# Reads Octave's output until a line holds $1, within $2 seconds; the lines go
# to `seen`.
seen=
wait_for() {
  local line end=$((SECONDS + $2))
  while ((SECONDS < end)); do
    IFS= read -r -t $((end - SECONDS + 1)) line <&"${OCTAVE[0]}" || return 1
    seen+="$line"$'\n'
    [[ $line == *"$1"* ]] && return 0
  done
  return 1
}

say "addpath('$toolbox'); rand('seed', 5); randn('seed', 5); x = randn(1, 2000);"
say "groups = reshape((0:63)' * 1000 + randn(64, 62500), 1, []); disp('set up')"
wait_for "set up" 60 || { echo "octave did not start: $seen"; exit 1; }

status=0
for call in "modesplit_test(x, 'Simulate', 2^31 - 1)" "modesplit_modes(groups)"; do
  seen=
  say "disp('calling'); $call, disp('finished')"
  wait_for calling 20 || { echo "no answer before: $call"; exit 1; }
  sleep 1
  kill -INT "$pid"
  start=$SECONDS
  say "disp('next')"
  if ! wait_for next $bound; then
    echo "FAIL: $call did not end within $bound s of SIGINT: $seen"
    status=1
  elif [[ $seen != *"Interrupted."* || $seen == *finished* ]]; then
    echo "FAIL: $call did not end with its interruption error: $seen"
    status=1
  else
    echo "ok: $call interrupted, $((SECONDS - start)) s"
  fi
done
say "exit"
wait "$pid" 2>/dev/null
exit $status
