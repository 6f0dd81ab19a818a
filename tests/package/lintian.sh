#!/usr/bin/env bash
# Runs lintian on a package and fails on every error or warning tag the allow-list does not
# name, and on every named tag that no longer shows, so that the list stays true.
# Usage: lintian.sh PACKAGE.deb ALLOWED-TAGS-FILE (one tag a line, # comments)
set -uo pipefail

deb="$1"
allowed_file="$2"
if ! command -v lintian > /dev/null; then
  echo "lintian is not installed (Debian package lintian)" >&2
  exit 1
fi

# --fail-on none: the verdict is ours; a non-zero status is then lintian's own failure.
# Root gets a warning on stderr only.
if ! report="$(lintian --fail-on none --display-info --tag-display-limit 0 "$deb" 2> /dev/null)"; then
  echo "lintian failed on $deb" >&2
  exit 1
fi
echo "$report"

allowed="$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$allowed_file" | grep -v '^$' | sort -u)"
# "W: package: tag [context]" for warnings, "E:" for errors.
shown="$(printf '%s\n' "$report" | sed -n 's/^[EW]: [^ ]*: \([^ ]*\).*/\1/p' | sort -u)"

status=0
unexpected="$(comm -23 <(printf '%s\n' "$shown" | grep -v '^$') <(printf '%s\n' "$allowed"))"
if [[ -n "$unexpected" ]]; then
  echo "error or warning tags that $allowed_file does not allow:" >&2
  echo "$unexpected" >&2
  status=1
fi
stale="$(comm -13 <(printf '%s\n' "$shown" | grep -v '^$') <(printf '%s\n' "$allowed"))"
if [[ -n "$stale" ]]; then
  echo "tags $allowed_file allows that lintian no longer reports (take them out):" >&2
  echo "$stale" >&2
  status=1
fi
exit "$status"
