#!/bin/sh
# Times `albarium-db import-access` side by side with mdb-export dumping the same three
# tables to /dev/null. No tool on Debian writes Access files, so ImportBench.py grows the
# test fixture to DISCS discs (0: the fixture as it is, 12 discs).
#
# Usage: bench/ImportBench.sh BUILD_DIR [DISCS] [RUNS]
set -eu

build=${1:?usage: $0 BUILD_DIR [DISCS] [RUNS]}
here=$(cd "$(dirname "$0")" && pwd)
discs=${2:-100000}
runs=${3:-10}
tool=$build/src/albarium-db
fixture=$here/../tests/data/Albarium-access2000.mdb
[ -x "$tool" ] || { echo "no albarium-db in $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source=$fixture
if [ "$discs" -gt 0 ]; then
    source=$work/Albarium.mdb
    python3 "$here/ImportBench.py" "$fixture" "$source" "$discs"
fi
export XDG_CONFIG_HOME="$work/config"
target="$work/out/Albarium.mdb"

export_cmd="mdb-export '$source' CDCategory >/dev/null && mdb-export '$source' CDType >/dev/null && mdb-export '$source' Discana >/dev/null"
import_cmd="'$tool' import-access '$source' '$target' --force >/dev/null"

if command -v hyperfine >/dev/null 2>&1; then
    hyperfine --warmup 5 --runs "$runs" --export-json "$work/times.json" \
        -n mdb-export "$export_cmd" -n import-access "$import_cmd"
    python3 - "$work/times.json" <<'EOF'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
e, i = r["mdb-export"]["mean"], r["import-access"]["mean"]
print(f"import-access / mdb-export = {i / e:.2f} (limit 3.00)")
EOF
else
    time_of() {
        start=$(date +%s%N)
        n=0
        while [ $n -lt "$runs" ]; do sh -c "$1"; n=$((n + 1)); done
        echo $((($(date +%s%N) - start) / runs / 1000))
    }
    e=$(time_of "$export_cmd")
    i=$(time_of "$import_cmd")
    echo "mdb-export: ${e} us, import-access: ${i} us per run"
    awk "BEGIN { printf \"import-access / mdb-export = %.2f (limit 3.00)\n\", $i / $e }"
fi
