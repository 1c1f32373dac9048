#!/usr/bin/env bash
# The window's load figures: a long task list restored at start, the GUI thread's share of a
# core while many ranged tasks report progress, and how long "pause all" holds the window.
# Offscreen, in-process, no peers. Build Release for figures to compare with the targets.
#   bench/gui.sh            (BUILD_DIR defaults to build/ of this checkout)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake --build "$build" --target orbalin-gui-bench >/dev/null
bench=$build/bench/orbalin-gui-bench
log=$(mktemp "${TMPDIR:-/tmp}/orbalin-gui-bench.XXXXXX.log")
export QT_QPA_PLATFORM=offscreen
echo "# GUI load ($(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg))"
status=0
(cd "$(dirname "$log")" && "$bench" startup 1000 32 2>>"$log") || status=$?
(cd "$(dirname "$log")" && "$bench" progress 20 32 2>>"$log") || status=$?
(cd "$(dirname "$log")" && "$bench" pauseall 100 4 2>>"$log") || status=$?
echo
echo "program output: $log"
[ "$status" -eq 0 ] || echo "a figure missed its target (exit $status)"
exit "$status"
