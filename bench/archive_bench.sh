#!/usr/bin/env bash
# Side-by-side figures for kelvo-archive on one mixed-data tree of 20+ MB:
#   - compressed size: kelvo-archive pack (separate and solid) against gzip -9 and xz -9
#     of a tar of the same tree;
#   - extraction wall time: kelvo-archive extract against unar on the same archives
#     (median of several runs; hyperfine is used when installed).
# Usage: bench/archive_bench.sh <build-dir> [repetitions]
set -euo pipefail

build="${1:?usage: $0 <build-dir> [repetitions]}"
reps="${2:-5}"
tool="$build/tools/kelvo-archive"

cmake --build "$build" --target kelvo-archive > /dev/null
command -v unar > /dev/null || { echo "unar is not installed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-archive-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree/text" "$tree/bin" "$tree/lib" "$tree/gen"

# copy_until <dest> <budget-bytes> <max-file-bytes>: copies the files named on stdin (in
# the given order) until the budget is spent.
copy_until() {
  local dest="$1" budget="$2" maxsize="$3" used=0 f size
  while IFS= read -r f; do
    [[ -f "$f" && -r "$f" ]] || continue
    size=$(stat -Lc %s "$f")
    ((size > 0 && size <= maxsize)) || continue
    ((used + size <= budget)) || continue
    local name="${f#/}"
    cp -L "$f" "$dest/${name//\//_}"
    used=$((used + size))
  done
}

# Text: licences, plus unpacked changelogs and READMEs.
cp -r /usr/share/common-licenses "$tree/text/licenses"
mapfile -t docs < <(find /usr/share/doc -name '*.gz' -size -400k 2>/dev/null | LC_ALL=C sort)
for f in "${docs[@]:0:400}"; do
  name="${f#/usr/share/doc/}"
  name="${name//\//_}"
  zcat "$f" > "$tree/text/${name%.gz}" 2>/dev/null || true
done
find "$tree/text" -type f -size +1M -delete
# Binaries and shared libraries.
find /usr/bin -maxdepth 1 -type f 2>/dev/null | LC_ALL=C sort | copy_until "$tree/bin" 9000000 2000000
find /usr/lib/x86_64-linux-gnu /usr/lib -maxdepth 1 -name '*.so*' -type f 2>/dev/null |
  LC_ALL=C sort | copy_until "$tree/lib" 6000000 1500000
# Generated, very compressible: a numeric table and a log.
awk 'BEGIN { srand(7); for (i = 0; i < 60000; i++)
  printf "%d,%.3f,%.3f,%d,vertex\n", i, sin(i / 50.0) * 100, rand() * 10, i % 17 }' > "$tree/gen/table.csv"
awk 'BEGIN { srand(11); for (i = 0; i < 40000; i++)
  printf "2024-01-%02d 12:%02d:%02d frame %d drew %d nodes in %.2f ms\n",
  i % 28 + 1, i % 60, (i * 7) % 60, i, 100 + int(rand() * 50), 10 + rand() * 6 }' > "$tree/gen/render.log"

files=$(find "$tree" -type f | wc -l)
bytes=$(du -sb "$tree" | cut -f1)
echo "tree: $files files, $bytes bytes"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2];
  else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Compressed sizes. Times are wall clock: pack uses up to four threads unless solid,
# gzip and xz one.
t0=$(now); "$tool" pack --quiet "$tree" "$work/plain.rar"; t1=$(now)
"$tool" pack --quiet --solid "$tree" "$work/solid.rar"; t2=$(now)
"$tool" pack --quiet --fast "$tree" "$work/fast.rar"; t3=$(now)
pack_plain=$(elapsed "$t0" "$t1")
pack_solid=$(elapsed "$t1" "$t2")
pack_fast=$(elapsed "$t2" "$t3")
tar --sort=name -C "$tree" -cf "$work/tree.tar" .
t0=$(now); gzip -9 -c "$work/tree.tar" > "$work/tree.tar.gz"; t1=$(now)
xz -9 -T1 -c "$work/tree.tar" > "$work/tree.tar.xz"; t2=$(now)
gzip_time=$(elapsed "$t0" "$t1")
xz_time=$(elapsed "$t1" "$t2")
size() { stat -c %s "$1"; }

echo
printf "%-30s %12s %8s %10s %9s\n" "compressor" "bytes" "ratio" "vs gzip-9" "time s"
row() {
  awk -v n="$1" -v s="$2" -v b="$bytes" -v g="$(size "$work/tree.tar.gz")" -v t="$3" \
    'BEGIN { printf "%-30s %12d %7.2f%% %9.1f%% %9.2f\n", n, s, 100 * s / b, 100 * s / g, t }'
}
row "gzip -9 (tar)" "$(size "$work/tree.tar.gz")" "$gzip_time"
row "xz -9 (tar)" "$(size "$work/tree.tar.xz")" "$xz_time"
row "kelvo-archive pack" "$(size "$work/plain.rar")" "$pack_plain"
row "kelvo-archive pack --fast" "$(size "$work/fast.rar")" "$pack_fast"
row "kelvo-archive pack --solid" "$(size "$work/solid.rar")" "$pack_solid"

# Extraction wall time, both tools on the same archive.
time_runs() {  # time_runs <command...>: prints the median wall time of $reps runs
  local i out="$work/out" t0 t1
  for ((i = 0; i < reps; i++)); do
    rm -rf "$out"
    t0=$(now)
    "$@" > /dev/null
    t1=$(now)
    elapsed "$t0" "$t1"
    echo
  done | median
}

echo
if command -v hyperfine > /dev/null; then
  for a in plain solid; do
    hyperfine --warmup 1 --runs "$reps" --prepare "rm -rf $work/out" \
      -n "kelvo-archive extract ($a)" "$tool extract --quiet $work/$a.rar -o $work/out" \
      -n "unar ($a)" "unar -q -f -D -nr -o $work/out $work/$a.rar"
  done
else
  printf "%-22s %14s %10s %8s   (median of %d runs)\n" "extract" "kelvo-archive" "unar" "ratio" "$reps"
  for a in plain solid; do
    k=$(time_runs "$tool" extract --quiet "$work/$a.rar" -o "$work/out")
    u=$(time_runs unar -q -f -D -nr -o "$work/out" "$work/$a.rar")
    awk -v n="$a.rar" -v k="$k" -v u="$u" \
      'BEGIN { printf "%-22s %13.3fs %9.3fs %7.2fx\n", n, k, u, u / k }'
  done
fi

# Both must have produced the tree.
rm -rf "$work/out"
"$tool" extract --quiet "$work/solid.rar" -o "$work/out"
diff -r "$tree" "$work/out" > /dev/null && echo && echo "solid archive extracts to an identical tree"
