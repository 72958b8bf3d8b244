# Shared by the shell-driven tests: source it, then
#   test_begin NAME    a fresh work folder $work of the system's temporary
#                      folder, of this run alone, removed when the script
#                      exits, whether it passes, fails or is interrupted
#   at_exit COMMAND    runs COMMAND (a string for eval) when the script
#                      exits, before $work is removed
#   case=NAME          names the case that later failures belong to
#   fail MESSAGE       reports a failure of the current case
#   test_end           prints the verdict and exits
#   json_holds FILE EXPR...  FILE is strict JSON and each Python expression
#                      over the document d holds (cmake/json_check.py)
set -uo pipefail

exit_steps=()

test_begin() {
  test_name=$1
  case=$1
  failures=0
  # Not below the current directory: two runs of one build folder at once
  # would share it, and a test run from the sources would write into them.
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || {
    echo "FAIL [$1]: no work folder"
    exit 1
  }
  trap test_cleanup EXIT
  # So that an interruption still runs the EXIT trap.
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

at_exit() { exit_steps+=("$1"); }

test_cleanup() {
  local step
  for step in "${exit_steps[@]}"; do eval "$step"; done
  cd / && rm -rf "$work"
}

fail() {
  echo "FAIL [$case]: $*"
  failures=$((failures + 1))
}

script_test_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

json_holds() {
  local verdict
  verdict=$(python3 "$script_test_dir/json_check.py" "$@" 2>&1) || fail "$verdict"
}

test_end() {
  ((failures == 0)) && echo "$test_name: all passed"
  exit $((failures != 0))
}

# The architecture of the build under test, from CTest (ZORVA_ARCH, set in
# cmake/testing.cmake): "x86-64" or "x86". A pointer in a trace log has as
# many digits as the platform runtime's %p prints: sixteen or eight.
arch=${ZORVA_ARCH:-}
case $arch in
  x86-64) pointer_digits=16 ;;
  x86) pointer_digits=8 ;;
  *) pointer_digits=0 ;;
esac
null_pointer=$(printf '%0*d' "$pointer_digits" 0)
