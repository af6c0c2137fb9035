#!/usr/bin/env bash
# Whole polls of skerrow side by side with the speed anchors of ../shared/perf, in one
# run on the same generated status text: the Python parser lmstat_fast.py and the line
# scan linescan.c. Each poll is a fresh skerrow process through the stand-in command
# runner and status tool, with the input-data log on. The programs alternate; each
# figure is the median of PAIRS pairs. Absolute times are noisy: read the ratios.
#
#   bench/poll_vs_anchors.sh [build dir] [second build dir]     (default: build)
#
# With a second build dir (e.g. a build of an earlier commit) both trees are measured
# in the same pairs, against the same anchor runs, one table row each.
#
# Columns: poll/python and poll/lines, wall time of a poll over that of the anchor
# run next to it; runner/dir, a poll through the runner over the same poll run
# directly; poll RSS, the poll's peak resident memory (RSS/input: per byte of the
# status text); parse/scan rate, the parse alone (bench/parse_status, a fresh
# process) against linescan's own scan time (scan_s). Each program is started by a
# small launcher that measures its wall time and peak memory, so that neither
# includes the Python driver's own.
#
# Environment: SIZES (megabytes, default "1 10 50"), PAIRS (default 5), PERF_DIR (default
# ../shared/perf beside the repository), INPUT_DATA (true or false, default true).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
builds=()
for build in "${1:-$root/build}" ${2:+"$2"}; do
    build=$(cd "$build" && pwd)
    for program in skerrow tools/veltra_exec tools/lmutil bench/parse_status; do
        if [ ! -x "$build/$program" ]; then
            echo "$0: $build/$program is missing; build the project first" >&2
            exit 1
        fi
    done
    builds+=("$build")
done
perf=$(cd "${PERF_DIR:-$root/../shared/perf}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/poll-vs-anchors.XXXXXX")
trap 'rm -rf "$work"' EXIT
gcc -O2 -o "$work/linescan" "$perf/linescan.c"
# The launcher: runs a program, then prints "<wall seconds> <peak RSS in KiB>"
# (or exits with the program's failure).
cat > "$work/launch.c" <<'C'
#define _GNU_SOURCE
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char** argv) {
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        return 126;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
    }
    fprintf(stderr, "%.6f %ld\n", (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9,
            usage.ru_maxrss);
    return 0;
}
C
gcc -O2 -o "$work/launch" "$work/launch.c"

python3 - "$root" "$perf" "$work" "${SIZES:-1 10 50}" "${PAIRS:-5}" "${INPUT_DATA:-true}" \
    "${builds[@]}" <<'PYTHON'
import os
import shutil
import statistics
import subprocess
import sys

root, perf, work, sizes, pairs, input_data = sys.argv[1:7]
builds = sys.argv[7:]
pairs = int(pairs)
launch = os.path.join(work, "launch")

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


def lay_out_suite(directory, build, status_file, runner):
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


class Suite:
    """A suite directory with skerrow of one build, polled through the runner or not."""

    def __init__(self, directory, build, status_file, runner):
        lay_out_suite(directory, build, status_file, runner)
        self.directory = directory
        self.command = [os.path.join(build, "skerrow"), "-c", "Configuration/skerrow.conf"]
        self.environment = dict(os.environ,
                                VELTRA_REGISTRY_ROOT=os.path.join(directory, "registry"),
                                VELTRA_RUN_DIR=os.path.join(directory, "run"),
                                VeltraInstallDir=directory, InstallDir=directory,
                                VeltraConfDir=os.path.join(directory, "Configuration"),
                                StartupLogDir=os.path.join(directory, "log"),
                                LMUTIL_STANDIN_DIR=os.path.join(directory, "servers"),
                                TMPDIR=os.path.join(directory, "tmp"))

    def poll(self, size):
        for sub in ("data", "log"):
            shutil.rmtree(os.path.join(self.directory, sub), ignore_errors=True)
        os.makedirs(os.path.join(self.directory, "log"))
        result = run(self.command, self.environment, self.directory)
        data = os.path.join(self.directory, "data")
        files = os.listdir(data) if os.path.isdir(data) else []
        if len(files) != 1 or os.path.getsize(os.path.join(data, files[0])) < size // 20:
            sys.exit("the poll wrote no usage data file in %s" % data)
        return result


def run(command, environment=None, cwd=None):
    """Wall seconds and peak RSS in bytes of the command, measured by the launcher."""
    process = subprocess.run([launch] + command, env=environment, cwd=cwd,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if process.returncode != 0:
        sys.exit("%s failed (%d): %s" % (command[0], process.returncode,
                                        process.stderr.decode(errors="replace")))
    wall, rss = process.stderr.decode().split()[-2:]
    return float(wall), int(rss) * 1024


def field(output, name):
    fields = dict(item.split("=") for item in output.split())
    return float(fields[name])


def output_of(command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


labels = ["" if len(builds) == 1 else " (%d)" % (index + 1) for index in range(len(builds))]
print("%-10s %12s %12s %12s %10s %12s %14s" % (
    "input", "poll/python", "poll/lines", "runner/dir", "poll RSS", "RSS/input",
    "parse/scan rate"))
for megabytes in sizes.split():
    size = int(float(megabytes) * 1000000)
    status = os.path.join(work, "status-%sMB.txt" % megabytes)
    with open(status, "w") as out:
        subprocess.run([sys.executable, os.path.join(perf, "gen_lmstat.py"), "--seed", "1",
                        "--bytes", str(size)], stdout=out, check=True)
    size = os.path.getsize(status)
    runner_suites, direct_suites = [], []
    for index, build in enumerate(builds):
        runner_suites.append(Suite(os.path.join(work, "runner-%s-%d" % (megabytes, index)),
                                   build, status, True))
        direct_suites.append(Suite(os.path.join(work, "direct-%s-%d" % (megabytes, index)),
                                   build, status, False))
    python = [sys.executable, os.path.join(perf, "lmstat_fast.py"), status]
    linescan = [os.path.join(work, "linescan"), status]

    figures = [{"python": [], "lines": [], "direct": [], "rss": [], "rate": []} for _ in builds]
    for _ in range(pairs):
        for index, build in enumerate(builds):
            poll, poll_rss = runner_suites[index].poll(size)
            figures[index]["rss"].append(poll_rss)
            figures[index]["python"].append(poll / run(python)[0])
            figures[index]["lines"].append(poll / run(linescan)[0])
            poll, _ = runner_suites[index].poll(size)
            figures[index]["direct"].append(poll / direct_suites[index].poll(size)[0])
            scan = field(output_of(linescan), "scan_s")
            parse = field(output_of([os.path.join(build, "bench", "parse_status"), status]),
                          "parse_s")
            figures[index]["rate"].append(scan / parse)
    for index, build in enumerate(builds):
        median = {name: statistics.median(values) for name, values in figures[index].items()}
        print("%-10s %12.2f %12.1f %12.2f %7.0f MiB %11.1fx %14.2f" % (
            "%sMB%s" % (megabytes, labels[index]), median["python"], median["lines"],
            median["direct"], median["rss"] / 1048576.0, median["rss"] / size, median["rate"]))
for index, build in enumerate(builds):
    if labels[index]:
        print("(%d) %s" % (index + 1, build))
PYTHON
