#!/usr/bin/env bash
# Whole polls of skerrow side by side with the speed anchors of ../shared/perf, in one
# run on the same generated status text: the Python parser lmstat_fast.py and the line
# scan linescan.c. Each poll is a fresh skerrow process through the stand-in command
# runner and status tool, with the input-data log on. The programs alternate; each
# figure is the median of PAIRS pairs. Absolute times are noisy: read the ratios.
#
#   bench/poll_vs_anchors.sh [build dir]          (default: build)
#
# Environment: SIZES (megabytes, default "1 10 50"), PAIRS (default 5), PERF_DIR (default
# ../shared/perf beside the repository), INPUT_DATA (true or false, default true).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
perf=$(cd "${PERF_DIR:-$root/../shared/perf}" && pwd)
for program in skerrow tools/veltra_exec tools/lmutil bench/parse_status; do
    if [ ! -x "$build/$program" ]; then
        echo "$0: $build/$program is missing; build the project first" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/poll-vs-anchors.XXXXXX")
trap 'rm -rf "$work"' EXIT
gcc -O2 -o "$work/linescan" "$perf/linescan.c"

python3 - "$root" "$build" "$perf" "$work" "${SIZES:-1 10 50}" "${PAIRS:-5}" \
    "${INPUT_DATA:-true}" <<'PYTHON'
import os
import shutil
import statistics
import subprocess
import sys
import time

root, build, perf, work, sizes, pairs, input_data = sys.argv[1:]
pairs = int(pairs)

CONF = """Veltra (String) = "" {
    directories () = "" {
        conf (DirName) = "Configuration" { }
        bin (DirName) = "bin" { }
        log (DirName) = "log" { }
    }
}
skerrow (String) = "" {
    log () = "" {
        debug-level (Integer) = 0 { }
        input-data (Bool) = %s { }
    }
    temp-dir (DirName) = "temp" { }
    working-dir (DirName) = "data" { }
    collect () = "" {
        status-command (FileName) = "${Veltra.directories.bin}lmutil" { }
    }
    sources () = "" {
        perf () = "" {
            product-name (String) = "Perf_%%vendor%%" { }
            lmserver (String) = "27000@perf" { }
        }
    }
}
"""


def lay_out_suite(directory, status_file, runner):
    os.makedirs(os.path.join(directory, "bin"))
    os.makedirs(os.path.join(directory, "Configuration", "LogMessages"))
    for sub in ("registry", "run", "log", "tmp", "servers"):
        os.makedirs(os.path.join(directory, sub))
    tools = [os.path.join(build, "tools", "lmutil")]
    if runner:
        tools.append(os.path.join(build, "tools", "veltra_exec"))
    for tool in tools:
        shutil.copy(tool, os.path.join(directory, "bin"))
    with open(os.path.join(directory, "Configuration", "skerrow.conf"), "w") as conf:
        conf.write(CONF % input_data)
    messages = os.path.join(root, "LogMessages")
    for name in os.listdir(messages):
        shutil.copy(os.path.join(messages, name),
                    os.path.join(directory, "Configuration", "LogMessages"))
    os.symlink(status_file, os.path.join(directory, "servers", "27000@perf.status"))


def poll_command(directory):
    environment = dict(os.environ,
                       VELTRA_REGISTRY_ROOT=os.path.join(directory, "registry"),
                       VELTRA_RUN_DIR=os.path.join(directory, "run"),
                       VeltraInstallDir=directory, InstallDir=directory,
                       VeltraConfDir=os.path.join(directory, "Configuration"),
                       StartupLogDir=os.path.join(directory, "log"),
                       LMUTIL_STANDIN_DIR=os.path.join(directory, "servers"),
                       TMPDIR=os.path.join(directory, "tmp"))
    return ([os.path.join(build, "skerrow"), "-c", "Configuration/skerrow.conf"],
            environment, directory)


def reset_outputs(directory):
    for sub in ("data", "log"):
        shutil.rmtree(os.path.join(directory, sub), ignore_errors=True)
    os.makedirs(os.path.join(directory, "log"))


def run(command, environment=None, cwd=None, before=None):
    """Wall seconds and peak RSS in bytes of the command and its waited-for children."""
    if before:
        before()
    start = time.perf_counter()
    process = subprocess.Popen(command, env=environment, cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("%s failed (%d): %s" % (command[0], process.returncode,
                                        process.stderr.read().decode(errors="replace")))
    process.stderr.close()
    return wall, usage.ru_maxrss * 1024


def check_poll(directory, size):
    data = os.path.join(directory, "data")
    files = os.listdir(data) if os.path.isdir(data) else []
    if len(files) != 1 or os.path.getsize(os.path.join(data, files[0])) < size // 20:
        sys.exit("the poll wrote no usage data file in %s" % data)


def scan_seconds(output):
    fields = dict(item.split("=") for item in output.split())
    return float(fields["scan_s"])


def parse_seconds(output):
    fields = dict(item.split("=") for item in output.split())
    return float(fields["parse_s"])


def median(values):
    return statistics.median(values)


print("%-6s %12s %12s %12s %10s %12s %14s" % (
    "input", "poll/python", "poll/lines", "runner/dir", "poll RSS", "RSS/input",
    "parse/scan rate"))
for megabytes in sizes.split():
    size = int(float(megabytes) * 1000000)
    status = os.path.join(work, "status-%sMB.txt" % megabytes)
    with open(status, "w") as out:
        subprocess.run([sys.executable, os.path.join(perf, "gen_lmstat.py"), "--seed", "1",
                        "--bytes", str(size)], stdout=out, check=True)
    size = os.path.getsize(status)
    through_runner = os.path.join(work, "suite-runner-%s" % megabytes)
    direct = os.path.join(work, "suite-direct-%s" % megabytes)
    lay_out_suite(through_runner, status, True)
    lay_out_suite(direct, status, False)
    python = [sys.executable, os.path.join(perf, "lmstat_fast.py"), status]
    linescan = [os.path.join(work, "linescan"), status]
    parse_only = [os.path.join(build, "bench", "parse_status"), status]

    to_python, to_lines, to_direct, rss, rates = [], [], [], [], []
    for _ in range(pairs):
        poll, poll_rss = run(*poll_command(through_runner),
                             before=lambda: reset_outputs(through_runner))
        check_poll(through_runner, size)
        rss.append(poll_rss)
        to_python.append(poll / run(python)[0])
        to_lines.append(poll / run(linescan)[0])
        poll, _ = run(*poll_command(through_runner), before=lambda: reset_outputs(through_runner))
        to_direct.append(poll / run(*poll_command(direct), before=lambda: reset_outputs(direct))[0])
        scan = scan_seconds(subprocess.run(linescan, capture_output=True, text=True,
                                           check=True).stdout)
        parse = parse_seconds(subprocess.run(parse_only, capture_output=True, text=True,
                                             check=True).stdout)
        rates.append(scan / parse)
    peak = median(rss)
    print("%-6s %12.2f %12.1f %12.2f %7.0f MiB %11.1fx %14.2f" % (
        "%sMB" % megabytes, median(to_python), median(to_lines), median(to_direct),
        peak / 1048576.0, peak / size, median(rates)))
PYTHON
