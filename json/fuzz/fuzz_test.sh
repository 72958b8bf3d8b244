#!/usr/bin/env bash
# The fuzz test: runs the fuzzer on a corpus in a temporary folder of its
# own, seeded from the read-only SEEDS; libFuzzer adds what it finds to its
# first corpus folder only, so the seeds are never written. The folder goes
# when the test ends, with whatever the fuzzer writes to the temporary
# folder; a crash's input is kept in ARTIFACTS.
#
#   fuzz_test.sh FUZZER SEEDS ARTIFACTS LIBFUZZER_OPTIONS...
source "$(dirname "$0")/../../cmake/script-test.sh"
fuzzer=$1
seeds=$2
artifacts=$3
shift 3
test_begin "$(basename "$fuzzer")"
mkdir "$work/corpus" "$work/artifacts"
TMPDIR=$work "$fuzzer" "$@" -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
rc=$?
if ((rc != 0)); then
  case=fuzz
  fail "the fuzzer exited with status $rc"
  if [[ -n $(ls -A "$work/artifacts") ]]; then
    mkdir -p "$artifacts" && cp "$work/artifacts"/* "$artifacts/" &&
      echo "the inputs it found are kept in $artifacts"
  fi
fi
test_end
