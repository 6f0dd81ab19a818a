#!/usr/bin/env bash
# Runs lintian on a package, pedantic and informational tags included, and fails on every
# tag it shows (error, warning, info, pedantic or experimental) that the allow-list does not
# name, and on every named tag that no longer shows, so that the list stays true.
# Overridden tags (the package's own lintian overrides) are not shown.
# Usage: lintian.sh PACKAGE.deb ALLOWED-TAGS-FILE [SOURCE-DIR] (one tag a line, # comments)
set -uo pipefail

deb="$1"
allowed_file="$2"
# The source tree: a spelling tag whose word is in no text of ours comes from the packed
# media inside the program, whose compressed bytes now and then spell a short "word".
sources="${3:-}"
if ! command -v lintian > /dev/null; then
  echo "lintian is not installed (Debian package lintian)" >&2
  exit 1
fi

# --fail-on none: the verdict is ours; a non-zero status is then lintian's own failure.
# Root gets a warning on stderr only.
if ! report="$(lintian --fail-on none --pedantic --display-info --display-experimental \
                --tag-display-limit 0 "$deb" 2> /dev/null)"; then
  echo "lintian failed on $deb" >&2
  exit 1
fi
echo "$report"

# One entry a line: a tag, optionally followed by the start of its context, so that
# "spelling-error-in-binary Enviroment" allows that word and no other.
mapfile -t allowed < <(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e 's/^[[:space:]]*//' "$allowed_file" |
                         grep -v '^$')
# "W: package: tag [context]" for warnings, "E:" errors, "I:" info, "P:" pedantic,
# "X:" experimental: the tag and its context.
mapfile -t shown < <(printf '%s\n' "$report" | sed -n 's/^[EWIPX]: [^ ]*: //p' | sort -u)

status=0
declare -A used=()
for line in "${shown[@]}"; do
  ok=0
  for entry in "${allowed[@]}"; do
    if [[ "$line" == "$entry" || "$line" == "$entry "* ]]; then
      ok=1
      used["$entry"]=1
    fi
  done
  if [[ "$ok" == 0 && -n "$sources" && "$line" =~ ^spelling-error-in-binary\ ([^ ]+)\  ]]; then
    word="${BASH_REMATCH[1]}"
    if ! grep -rqw --include='*.cpp' --include='*.h' --include='*.txt' --include='*.xml' \
        --include='*.fx' --include='*.eap' -- "$word" "$sources/src" "$sources/data"; then
      echo "ignored: $line (in no text of ours: a chance string of the packed media)"
      ok=1
    fi
  fi
  if [[ "$ok" == 0 ]]; then
    echo "not allowed by $allowed_file: $line" >&2
    status=1
  fi
done
for entry in "${allowed[@]}"; do
  if [[ -z "${used[$entry]:-}" ]]; then
    echo "$allowed_file allows what lintian no longer reports (take it out): $entry" >&2
    status=1
  fi
done
exit "$status"
