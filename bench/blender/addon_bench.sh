#!/usr/bin/env bash
# The add-on's benchmark in each Blender it is tested in: the machine's own, then Debian 13's
# and Debian sid's in the roots tools/blender-roots makes (so run as root, the roots made).
#   bench/blender/addon_bench.sh [STAGE [ROUNDS]]   (STAGE: build/ci/blender/stage)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
stage=$(realpath "${1:-$here/build/ci/blender/stage}")
rounds=${2:-5}
script=$here/bench/blender/addon_bench.py
# The operators' reports, one a run, are left out.
quiet() { grep -v '^Info: ' || true; }
blender -b --factory-startup --python "$script" -- "$stage" "$rounds" 2>&1 | quiet
for suite in trixie sid; do
  "$here/tools/blender-roots" run "$suite" --bind "$here" --bind "$stage" -- \
    blender -b --factory-startup --python "$script" -- "$stage" "$rounds" 2>&1 | quiet
done
