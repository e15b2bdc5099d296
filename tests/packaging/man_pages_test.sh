#!/usr/bin/env bash
# man_pages_test.sh PAGE.1.gz...: each page renders without a single warning from man or groff, has
# its name line and its options, and keeps the Russian help text readable (help2man in the C locale
# would have turned every Cyrillic letter into "?").
set -uo pipefail
export LC_ALL=C.UTF-8 MANWIDTH=100
status=0
for page in "$@"; do
  name=$(basename "$page" .1.gz)
  warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAIL: $page renders with warnings:" >&2
    echo "$warnings" >&2
    status=1
  fi
  text=$(man -l "$page" 2>/dev/null)
  for want in "NAME" "$name - " "--version" "--help" "показать справку и выйти"; do
    grep -q -F -- "$want" <<<"$text" || { echo "FAIL: $page lacks «$want»" >&2; status=1; }
  done
  if zcat "$page" | grep -q '??'; then
    echo "FAIL: $page has \"??\" where Russian text was" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "man pages: $# rendered clean"
exit "$status"
