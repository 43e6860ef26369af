#!/bin/sh
# Compares, byte for byte, the files the bulk procedures write (the imported address file, the
# exports, the backups, the optimized and the reloaded address file) with those an earlier
# version writes on the same generated data.
#
#   bench/compare_outputs.sh [REF] [N]     (default: main, 20000 entries)
set -eu
ref=${1:-main}
n=${2:-20000}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/plova-outputs-XXXXXX")
trap 'rm -rf "$work"' EXIT

build() {  # source directory, build directory
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DPLOVA_BENCH=ON >/dev/null
  cmake --build "$2" -j8 --target bulk_compare >"$work/build.log" 2>&1 || {
    cat "$work/build.log"
    exit 1
  }
}

# The earlier version, with this version's benchmark (the same data and the same steps).
mkdir "$work/old"
git -C "$here" archive "$ref" | tar -x -C "$work/old"
rm -rf "$work/old/bench"
cp -r "$here/bench" "$work/old/bench"
build "$work/old" "$work/old-build"
build "$here" "$work/new-build"

"$work/old-build/bench/bulk_compare" --outputs "$work/old-files" "$n"
"$work/new-build/bench/bulk_compare" --outputs "$work/new-files" "$n"

status=0
for file in "$work"/old-files/RESULT.*; do
  name=$(basename "$file")
  if cmp -s "$file" "$work/new-files/$name"; then
    echo "same      $name ($(wc -c <"$file") bytes)"
  else
    echo "DIFFERENT $name"
    status=1
  fi
done
exit $status
