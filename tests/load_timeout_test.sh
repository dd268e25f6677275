#!/usr/bin/env bash
# scripts/load-timeout: a command's own status passes through; a command past
# its limit is ended with 124, and so is everything it started (a road's X
# servers and programs); a SIGTERM to the stopper ends the whole group too.
set -u
stopper="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

"$stopper" 30 bash -c 'exit 7'
[ $? -eq 7 ] || fail "a command's own status"

# A command that starts two long children and waits: their ids in a file.
cat >"$scratch/parent" <<'SCRIPT'
#!/usr/bin/env bash
sleep 300 & echo $! >>"$1"
sleep 300 & echo $! >>"$1"
wait
SCRIPT
chmod +x "$scratch/parent"
gone() {
    local id
    for _ in $(seq 40); do
        id="$(cat "$1" 2>/dev/null)"
        local alive=0
        for p in $id; do kill -0 "$p" 2>/dev/null && alive=1; done
        [ "$alive" -eq 0 ] && [ -n "$id" ] && return 0
        sleep 0.25
    done
    for p in $id; do kill -KILL "$p" 2>/dev/null; done
    return 1
}

"$stopper" 2 "$scratch/parent" "$scratch/ids1" 2>/dev/null
status=$?
[ "$status" -eq 124 ] || fail "a command past its limit answered $status, not 124"
gone "$scratch/ids1" || fail "the command's children outlived its end"

"$stopper" 300 "$scratch/parent" "$scratch/ids2" 2>/dev/null &
stopper_id=$!
for _ in $(seq 40); do [ "$(wc -l <"$scratch/ids2" 2>/dev/null || echo 0)" -ge 2 ] && break; sleep 0.25; done
kill -TERM "$stopper_id"
wait "$stopper_id"
gone "$scratch/ids2" || fail "a SIGTERM to the stopper left the command's children running"
echo "load-timeout: passed"
