#!/usr/bin/env bash
# A run killed (kill -9) while its --output is staged leaves the target as it was and no
# temporary file beside it.
#   killed_run_test.sh RUNNER PROGRAM FOLDER
# RUNNER starts PROGRAM (the Wine runner); the run is the runner's own child process. The
# run waits at its step "staged" (QUORBEL_HOST_TEST_STOP), every file staged and none in
# place, so that the kill lands there whatever the machine's load.
set -u
runner=$1
program=$2
folder=$3
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder" || exit 1
awk 'BEGIN { for (i = 0; i < 1000; i++) printf "v %d.125 %d.5 0.25\n", i, i % 7; print "f 1 2 3" }' >big.obj
echo "old" >out.obj

temporaries() { find . -maxdepth 1 -name '.out.obj.*.tmp' | wc -l; }

QUORBEL_HOST_TEST_STOP=staged "$runner" "$program" run SetRightAngle --mesh big.obj --select 0,1,2 \
  --output out.obj >/dev/null 2>&1 &
started=$!
# The staged file is there, marked for deletion, while the run waits.
for _ in $(seq 1 3000); do
  [ "$(temporaries)" -gt 0 ] && break
  sleep 0.01
done
if [ "$(temporaries)" -eq 0 ]; then
  echo "the run never staged its file" && exit 1
fi
run=$(pgrep -P "$started")
[ -n "$run" ] && kill -9 "$run"
wait "$started"
status=$?
# The system removes what a killed process had open a moment after it is gone; under load
# Wine may take seconds.
for _ in $(seq 1 300); do
  [ "$(temporaries)" -eq 0 ] && break
  sleep 0.1
done
if [ "$(temporaries)" -ne 0 ]; then
  echo "a killed run left its temporary file:" && ls -la && exit 1
fi
if [ "$status" -ne 137 ]; then
  echo "the run ended with status $status, not killed" && exit 1
fi
if [ "$(cat out.obj)" != "old" ]; then
  echo "a killed run changed its target" && exit 1
fi
echo "killed with its file staged: the target is as it was, and nothing is left"
