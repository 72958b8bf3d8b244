#!/usr/bin/env bash
# Trevan11's log when the game is killed, ends normally or fills the disk,
# with either writer: kill_host draws from 1 and 4 threads and counts the
# draws that have returned; log_kill_check.py holds the log against the
# counts (see both). Killed by TerminateProcess from another process and by
# SIGKILL of its process, at random moments: every returned draw is in the
# log, whole, and the mapped writer leaves at most one torn line per
# thread. A full disk (a small file system, mounted when the machine lets
# us): the host runs to its end and the log is whole lines. A kept log's
# whole-session counters, after a normal end and after a kill, with draws as
# lines and counted: kill_host presents, draws and counts its own calls.
#
#   log_kill_test.sh BIN_DIR RUNNER...
source "$(dirname "$0")/../../cmake/script-test.sh"
bin=$1
shift
runner=("$@")
test_begin log_kill_test
check=$(dirname "$0")/log_kill_check.py
export WINEDLLOVERRIDES="d3d11=n,b"
rounds=${ZORVA_KILL_ROUNDS:-3}

# setup NAME WRITER [FOLDER]: a case folder with the host and its settings.
setup() {
  case=$1
  dir=$work/$1
  mkdir -p "$dir"
  cp "$bin/kill_host.exe" "$dir/"
  cp "$bin/Trevan11.dll" "$dir/d3d11.dll"
  local folder=${3:+,\"Folder\":\"Z:$3\"}
  local keep=${keep:+,\"Keep\":$keep}
  local more=${log_more:+,$log_more}
  printf '{"Cloud":{"Mode":"Logging","Log":{"Writer":"%s"%s%s%s}}}' "$2" "$folder" "$keep" \
    "$more" >"$dir/CloudProperties.json"
  log_dir=${3:-$dir}
  cd "$dir" || exit 1
}

# start THREADS [DRAWS]: the host in the background; waits until it draws.
start() { start_host run "$@"; }

# start_host VERB ARGS...: kill_host VERB ARGS... as start does.
start_host() {
  local verb=$1
  : >out.txt
  timeout 120 "${runner[@]}" "$dir/kill_host.exe" "$@" >out.txt 2>&1 &
  host=$!
  local i
  for ((i = 0; i < 600; ++i)); do
    grep -q '^drawing' out.txt && break
    grep -q 'FAILED' out.txt && break
    sleep 0.1
  done
  grep -q '^drawing' out.txt || fail "the host does not draw: $(head -c 2000 out.txt)"
  pid=$(sed -n 's/^pid //p' out.txt | tr -d '\r')
  # The system's process of the host: Wine gives it the program's path as its
  # command line, the system's for a 64-bit program and the platform's
  # (Z:\...) for a 32-bit one; pgrep -f also finds the shells that started it.
  unix=
  local p line
  for p in $(pgrep -f -- "kill_host.exe $verb"); do
    line=$(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)
    [[ $line == "$dir/kill_host.exe $verb "* || $line == "Z:${dir//\//\\}\\kill_host.exe $verb "* ]] &&
      unix=$p
  done
}

check_log() {
  local result
  result=$(python3 "$check" "$log_dir/$(printf 'ZorvaD3D11_%05d.log' "$pid")" counters.bin "$@" 2>&1) ||
    fail "$result"
  echo "$case: $result"
}

# check_kept THREADS MODE: zorva-log's summary and --lines of the kept log,
# held against the counters.
check_kept() {
  local log result
  log=$log_dir/$(printf 'ZorvaD3D11_%05d.log' "$pid")
  "${runner[@]}" "$bin/zorva-log.exe" "Z:${log//\//\\}" >summary.txt 2>&1 ||
    fail "zorva-log does not read the kept log: $(head -c 2000 summary.txt)"
  "${runner[@]}" "$bin/zorva-log.exe" --lines "Z:${log//\//\\}" >lines.txt 2>lines.err ||
    fail "zorva-log --lines fails: $(head -c 2000 lines.err)"
  result=$(python3 "$check" "$log" counters.bin "$1" "$2" "$keep" lines.txt summary.txt 2>&1) ||
    fail "$result"
  echo "$case: $result"
}

# check_session DRAWS+LISTS MODE: zorva-log's whole-session counters of
# kill_host present's kept log, held against the host's own.
check_session() {
  local log result
  log=$log_dir/$(printf 'ZorvaD3D11_%05d.log' "$pid")
  "${runner[@]}" "$bin/zorva-log.exe" "Z:${log//\//\\}" >summary.txt 2>&1 ||
    fail "zorva-log does not read the kept log: $(head -c 2000 summary.txt)"
  "${runner[@]}" "$bin/zorva-log.exe" --lines "Z:${log//\//\\}" >lines.txt 2>lines.err ||
    fail "zorva-log --lines fails: $(head -c 2000 lines.err)"
  result=$(python3 "$check" "$log" counters.bin "$1" "$2" "$keep" lines.txt summary.txt 2>&1) ||
    fail "$result"
  echo "$case: $result"
}

# kill_round: kills the host start_host began, by TerminateProcess from
# another process or by SIGKILL, as KILLER says, at a random moment.
kill_round() {
  if [[ $1 == terminate ]]; then
    killer=$(timeout 60 "${runner[@]}" "$dir/kill_host.exe" terminate "$pid" "$(moment)" 2>&1 | tr -d '\r')
    wait "$host"
    [[ $killer == *terminated* ]] || fail "$killer"
  elif [[ -z $unix ]]; then
    fail "the host names no process to kill"
    kill "$host"
    wait "$host"
  else
    sleep "$(printf '0.%03d' "$(moment)")"
    kill -KILL "$unix"
    wait "$host"
  fi
}

# A moment between 50 and 800 ms after the threads started.
moment() { echo $((50 + RANDOM % 750)); }

for writer in ${ZORVA_KILL_WRITERS-Mapped Direct}; do
  for threads in 1 4; do
    for ((round = 1; round <= rounds; ++round)); do
      setup "terminate-$writer-$threads-$round" "$writer"
      start "$threads"
      killer=$(timeout 60 "${runner[@]}" "$dir/kill_host.exe" terminate "$pid" "$(moment)" 2>&1 | tr -d '\r')
      wait "$host"
      [[ $killer == *terminated* ]] || fail "$killer"
      check_log "$threads" killed

      setup "sigkill-$writer-$threads-$round" "$writer"
      start "$threads"
      if [[ -z $unix ]]; then
        fail "the host names no process to kill"
        kill "$host"
      else
        sleep "$(printf '0.%03d' "$(moment)")"
        kill -KILL "$unix"
      fi
      wait "$host"
      check_log "$threads" killed
    done
    # Ended normally: the whole log, no NUL, nothing after its lines.
    setup "ended-$writer-$threads" "$writer"
    start "$threads" 20000
    wait "$host"
    grep -q '^ok run' out.txt || fail "the host did not end: $(head -c 2000 out.txt)"
    check_log "$threads" ended 20000
  done
done

# Kept (1 MiB: many laps before any kill): killed at random moments, and
# ended normally after many laps.
keep=1
for threads in 1 4; do
  for ((round = 1; round <= rounds; ++round)); do
    setup "kept-terminate-$threads-$round" Mapped
    start "$threads"
    killer=$(timeout 60 "${runner[@]}" "$dir/kill_host.exe" terminate "$pid" "$(moment)" 2>&1 | tr -d '\r')
    wait "$host"
    [[ $killer == *terminated* ]] || fail "$killer"
    check_kept "$threads" kept-killed

    setup "kept-sigkill-$threads-$round" Direct
    start "$threads"
    if [[ -z $unix ]]; then
      fail "the host names no process to kill"
      kill "$host"
    else
      sleep "$(printf '0.%03d' "$(moment)")"
      kill -KILL "$unix"
    fi
    wait "$host"
    check_kept "$threads" kept-killed
  done
  setup "kept-ended-$threads" Mapped
  start "$threads" 100000
  wait "$host"
  grep -q '^ok run' out.txt || fail "the host did not end: $(head -c 2000 out.txt)"
  check_kept "$threads" kept-ended
done
keep=

# The whole session's counters: kill_host present's frames go round a
# kept log of 1 MiB many times (WARM frames before a kill may come, FRAMES
# to a normal end), each frame DRAWS draws, a dispatch and LISTS command
# lists of a draw, with times; its draws a line each, and counted
# ("Draws": "Counts", with more command lists so that the few lines a
# frame still go round).
keep=1
for draws in Lines Counts; do
  log_more="\"Times\":true,\"Draws\":\"$draws\""
  if [[ $draws == Lines ]]; then
    set -- 300 4 600 1200
  else
    set -- 30 32 2500 4000
  fi
  per_frame=$(($1 + $2))
  for ((round = 1; round <= rounds; ++round)); do
    for killer in terminate sigkill; do
      setup "session-$draws-$killer-$round" Mapped
      start_host present "$1" "$2" "$3"
      kill_round "$killer"
      check_session "$per_frame" session-killed
    done
  done
  setup "session-$draws-ended" Mapped
  start_host present "$@"
  wait "$host"
  grep -q '^ok present' out.txt || fail "the host did not end: $(head -c 2000 out.txt)"
  check_session "$per_frame" session-ended
done
keep=
log_more=

# A full disk: a file system of 6 MiB for the log alone, more lines than fit.
# The mapped writer stops at the first chunk it cannot prepare, the direct
# one at the write that comes up short; the game runs on to its end either
# way.
case="full disk"
disk=$work/disk
mkdir -p "$disk"
if ! mount -t tmpfs -o size=6m zorva-full "$disk" 2>/dev/null; then
  echo "SKIP [full disk]: no small file system can be mounted here (needs root)"
else
  at_exit "umount '$disk'"
  # The stop is said on the debugger output (Wine's seh channel shows it).
  export WINEDEBUG=-all,warn+seh
  for writer in Mapped Direct; do
    rm -f "$disk"/*
    setup "full-$writer" "$writer" "$disk"
    start 4 50000
    wait "$host"
    grep -q '^ok run' out.txt || fail "the host did not end: $(head -c 2000 out.txt)"
    check_log 4 full 50000
    if [[ $writer == Mapped ]]; then
      note='Trevan11: the log cannot grow (is the disk full?) at byte '
    else
      note='Trevan11: a log write went in short ('
    fi
    [[ $(grep -c -F "OutputDebugStringA \"$note" out.txt) == 1 ]] ||
      fail "not one note of the stop: $(grep -a OutputDebugString out.txt | head -5)"
  done
  unset WINEDEBUG
fi

test_end
