#!/bin/bash
# check-layers.py on a tree with one offence of each kind: an include of a
# higher area, a bare include of another area's public header, an include of
# another area's private header; the lawful includes (lower areas, own area,
# test support) pass.
here=$(cd "$(dirname "$0")" && pwd)
out=$(python3 "$here/../check-layers.py" "$here/layers-fixture")
rc=$?
fail=0
expect() {
    grep -qF -- "$1" <<<"$out" || { echo "missing: $1"; fail=1; }
}
[ "$rc" = 1 ] || { echo "exit code $rc, expected 1"; fail=1; }
expect 'stub/low/src/up.cpp: includes "high/High.h" of high (layer 2) from low (layer 0)'
expect 'stub/high/include/high/bare.h: includes "Mid.h" of mid by its bare name'
expect 'stub/high/include/high/bare.h: includes "Secret.h", a private header of mid'
lines=$(grep -c . <<<"$out")
[ "$lines" = 3 ] || { echo "expected exactly the three offences, got:"; fail=1; }
[ "$fail" = 0 ] || echo "$out"
exit $fail
