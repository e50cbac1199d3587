#!/usr/bin/env bash
# A run killed (kill -9) while it writes --output leaves the target as it was and no
# temporary file beside it.
#   killed_run_test.sh RUNNER PROGRAM FOLDER
# RUNNER starts PROGRAM (the Wine runner); the run is the runner's own child process.
set -u
runner=$1
program=$2
folder=$3
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder" || exit 1
# A mesh large enough that writing it takes a while.
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "v %d.125 %d.5 0.25\n", i, i % 7; print "f 1 2 3" }' >big.obj
# What the run writes when it is not killed: a kill that comes only after the file is in
# place, as the process ends, finds this there.
"$runner" "$program" run SetRightAngle --mesh big.obj --select 0,1,2 --output whole.obj >/dev/null 2>&1 || exit 1
echo "old" >out.obj

temporaries() { find . -maxdepth 1 -name '.out.obj.*.tmp' | wc -l; }

for attempt in $(seq 1 10); do
  "$runner" "$program" run SetRightAngle --mesh big.obj --select 0,1,2 --output out.obj >/dev/null 2>&1 &
  started=$!
  # Killed as soon as its temporary file is there, while it is being written.
  for _ in $(seq 1 3000); do
    [ "$(temporaries)" -gt 0 ] && break
    sleep 0.01
  done
  run=$(pgrep -P "$started")
  if [ -n "$run" ]; then
    kill -9 "$run"
  fi
  wait "$started"
  status=$?
  # The system removes what a killed process had open a moment after it is gone: a
  # moment that a loaded machine stretches, so it is given up to 30 s.
  for _ in $(seq 1 300); do
    [ "$(temporaries)" -eq 0 ] && break
    sleep 0.1
  done
  if [ "$(temporaries)" -ne 0 ]; then
    echo "a killed run left its temporary file:" && ls -la && exit 1
  fi
  if [ "$status" -ne 137 ] && [ "$status" -ne 0 ]; then
    echo "the run failed with status $status before it was killed" && exit 1
  fi
  # Killed after it put the file in place: as good as finished, so try again.
  if [ "$status" -eq 137 ] && cmp -s out.obj whole.obj; then
    status=0
  fi
  if [ "$status" -eq 137 ]; then
    if [ "$(cat out.obj)" != "old" ]; then
      echo "a killed run changed its target" && exit 1
    fi
    echo "killed while writing (attempt $attempt): the target is as it was, and nothing is left"
    exit 0
  fi
  echo "old" >out.obj
done
echo "the run was never caught while it wrote"
exit 1
