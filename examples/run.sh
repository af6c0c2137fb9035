#!/bin/sh
# Runs the poller once on the example configuration and prints the usage data
# files it wrote.
#
#   examples/run.sh <build directory>
#
# Lays out a suite directory in a new temporary directory (bin/ with the stand-in
# command runner veltra_exec and status tool lmutil, Configuration/ with
# skerrow.conf and the message catalogue, the license file and the recorded status
# texts), with an empty registry and run directory of its own, runs
# "<build>/skerrow -c Configuration/skerrow.conf" in it and removes it afterwards
# (set KEEP=1 to keep it).
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 <build directory>" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
examples=$(cd "$(dirname "$0")" && pwd)
for program in skerrow tools/veltra_exec tools/lmutil; do
    if [ ! -x "$build/$program" ]; then
        echo "$0: $build/$program is missing; build the targets skerrow and veltra_tools" >&2
        exit 1
    fi
done

suite=$(mktemp -d "${TMPDIR:-/tmp}/skerrow-example.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
    echo "suite directory: $suite"
else
    trap 'rm -rf "$suite"' EXIT
fi

mkdir -p "$suite/bin" "$suite/Configuration/LogMessages" "$suite/registry" "$suite/run" \
         "$suite/log" "$suite/tmp"
cp "$build/tools/veltra_exec" "$build/tools/lmutil" "$suite/bin/"
cp "$examples/skerrow.conf" "$suite/Configuration/"
cp "$examples/../LogMessages/"*.mess "$suite/Configuration/LogMessages/"
cp -R "$examples/licenses" "$examples/servers" "$suite/"

cd "$suite"
status=0
env VELTRA_REGISTRY_ROOT="$suite/registry" \
    VELTRA_RUN_DIR="$suite/run" \
    VeltraInstallDir="$suite" \
    InstallDir="$suite" \
    VeltraConfDir="$suite/Configuration" \
    StartupLogDir="$suite/log" \
    LMUTIL_STANDIN_DIR="$suite/servers" \
    TMPDIR="$suite/tmp" \
    "$build/skerrow" -c Configuration/skerrow.conf || status=$?

for file in data/*; do
    [ -f "$file" ] || continue
    echo "==> $file <=="
    cat "$file"
    echo
done
if [ "$status" -ne 0 ]; then
    echo "skerrow ended with exit code $status; its log:" >&2
    cat log/SkerrowDebugLog.log >&2 || true
fi
exit "$status"
