#!/usr/bin/env bash
# The doc table's check of scripts/folder-includes on a made-up tree: a stale
# table fails naming its line and the script's, --write-doc rewrites only what
# lies between the markers, and a doc without them is refused.
# Usage: tests/folder_includes_doc_refusal.sh SCRIPT
set -uo pipefail
script=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/zem-folder-includes.XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$root/model/a" "$root/model/b" "$root/docs"
printf '#include "model/b/y.h"\n#include "model/b/z.h"\n' > "$root/model/a/x.h"
doc="$root/docs/architecture.md"
cat > "$doc" <<'DOC'
Before.
<!-- folder-includes begin -->
```
model/a -> model/b                          1 files     1 lines
```
<!-- folder-includes end -->
After.
DOC
line='model/a -> model/b                          1 files     2 lines'

out=$(bash "$script" --check-doc "$root" 2>&1); status=$?
[ "$status" = 1 ] || fail "a stale table: status $status, not 1"
grep -qF "< model/a -> model/b                          1 files     1 lines" <<<"$out" || fail "the doc's line not named: $out"
grep -qF "> $line" <<<"$out" || fail "the script's line not named: $out"

bash "$script" --write-doc "$root" 2>/dev/null || fail "--write-doc failed"
expected=$(printf 'Before.\n<!-- folder-includes begin -->\n```\n%s\n```\n<!-- folder-includes end -->\nAfter.' "$line")
[ "$(cat "$doc")" = "$expected" ] || fail "the rewritten doc is: $(cat "$doc")"
bash "$script" --check-doc "$root" 2>/dev/null || fail "the rewritten table is refused"

printf 'No markers.\n' > "$doc"
bash "$script" --check-doc "$root" 2>/dev/null; status=$?
[ "$status" = 2 ] || fail "a doc without markers: status $status, not 2"
echo "ok"
