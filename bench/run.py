#!/usr/bin/env python3
"""murv's benchmark in one command: bench/run.py

Builds murv, murv-explain and the benchmark tools (Release) in build-bench/,
has bench/generate_data.cpp write the data from a seed under
build-bench/bench-data/, then times, side by side in one run, with the files
in the page cache and the outputs on a tmpfs with the previous run's output
present, murv (run as a black box) against the fair floor (cat doing murv's
own I/O), murv-explain, the limit stand-in (bench/limit_copy.cpp), grep, the
search per name (murv_literal), murv itself on other data, and optionally
today's murv; and, on one processor, murv-explain against murv on
murv-explain's own hostile pairs, with and without -Wnear-name. Every time
is the median of several runs, the commands taking turns (each round runs
every command once); every ratio is the first command's median over the
second's, judged against its target where there is one. It also reads
murv's peak resident memory.

A full run of this checkout's own build writes docs/benchmarks.md: the text
of bench/benchmarks.md.in with the table and the machine put in. Every run
prints the table.

Settings, all optional, from the environment:
  MURV_BENCH_MURV=PATH      the murv to measure (default: the one built here)
  MURV_BENCH_EXPLAIN=PATH   the murv-explain to measure (likewise)
  MURV_BENCH_BASELINE=PATH  today's murv, to compare the measured one with
                            on one processor and on the 10 KB input
  MURV_BENCH_QUICK=1        smaller inputs and 3 runs: a minute or so
  MURV_BENCH_RUNS=N         runs per command (default 5, quick 3); commands
                            slower than 2 s are timed 3 times at most
  MURV_BENCH_CPUS="1 2 all" processor counts for the program text
                            (default "1 2 4 8 all"); without 1,
                            murv-explain's own pairs run on all
  MURV_BENCH_TIMEOUT=S      longest a single run may take (default 60 s); a
                            command that takes longer is stopped, not run
                            again, and its row says so
  MURV_BENCH_SEED=N         the data's seed (default 42)
  MURV_BENCH_BUILD=DIR      build directory (default build-bench)
  MURV_BENCH_OUT=DIR        where outputs go (default a fresh directory
                            under /dev/shm, a tmpfs)
  MURV_BENCH_MARKDOWN=1     print the table in Markdown
  MURV_BENCH_TSV=1          print the table as tab-separated values, the
                            ratios as plain numbers
  MURV_BENCH_TIMES=1        also print every run's time, to judge the noise
  MURV_BENCH_DOC=0          do not write docs/benchmarks.md
"""

import atexit
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

# ---- What is measured -----------------------------------------------------------
# The hostile pairs that bench/generate_data.cpp writes (<kind>.murv and
# <kind>.in), with the number of names each library holds. A new pair is one
# line here, beside its generator in generate_data.cpp; it gets every row a
# pair gets (against the search per name, murv-explain, the fair floor, the
# limit stand-in, per byte, on one processor, peak memory).
HOSTILE_PAIRS = [
    ("late_boundary", 1600),
    ("late_boundary_run", 32),
    ("prefix_chain", 32),
    ("byte_run", 32),
    ("pair_run", 64),
    ("pathological", 1600),
    ("early_names", 2),
    ("early_byte_run", 1),
    ("early_pair_run", 62),
    ("zero_ended", 1),
    ("absent_byte_run", 2),
    ("absent_pair_run", 2),
]
# murv-explain's own hostile pairs (bench/generate_data.cpp, mode explain),
# timed on one processor: z_runs.murv, one block whose body is one long line
# of runs of 'z', with the input zz.in ('zz'); and routines.murv, 1600 names,
# with routines.in, distinct words two substitutions from them, and
# routines_small.in, its first tenth. Each is run by murv, murv-explain and
# murv-explain -Wnear-name (explain_near); see the rows below.
# The libraries of the program text, and what the rows call them.
TEXT_LIBRARIES = [
    ("library", "(a) 1600 names"),
    ("library_small", "(b) 16 names"),
    ("library_suffixed", "(c) 1600 names + absent suffix"),
    ("library_absent", "(d) 1600 absent names"),
]
# The libraries of the flooded data: all names in one bucket of the name
# index, random names of the same layout, and long header lists.
FLOODED_LAYOUTS = ["flooded", "random", "lists"]

# Targets: murv at the fair floor on all processors and within 1.2 times it
# on two; on one, within 1.3 times it with 1600 names, 1.5 times with the
# absent suffix and 1.1 times with 16 names and with absent names (one
# processor is what murv gets in a parallel build); no slower than today's
# murv on one processor and on the 10 KB input (within the 5% identical
# programs differ by); murv-explain within 3 times murv on one processor, on
# the program text and on its own hostile pairs, and within 12 times with
# -Wnear-name, its time per byte flat (within 10%) from a tenth of the input
# to the whole; every hostile pair at most the search per name, on one
# processor as on all; a flooded library at most twice random names; peak
# memory at most 32 MB, and flat. murv-explain against murv elsewhere has no
# target. Each is written as the table shows it.
FLOOR_TARGET = {"all": "1.0", "2": "1.2"}
ONE_PROCESSOR_FLOOR_TARGET = {"library": "1.3", "library_suffixed": "1.5", "library_small": "1.1",
                              "library_absent": "1.1"}
BASELINE_TARGET = "1.05"
EXPLAIN_TARGET = "3"
EXPLAIN_NEAR_TARGET = "12"
EXPLAIN_FLAT_TARGET = "1.1"
HOSTILE_TARGET = "1.0"
FLOODED_TARGET = "2"
RSS_LIMIT_MB = "32"
RSS_GROWTH_TARGET = "1.1"

# Each command runs as sh -c BODY with $1 the program, $2 the library (or
# grep's list of names), $3 the input and $4 the output, under taskset,
# $5 times in a row.
BODY = {
    "murv": '"$1" "$2" "$3" "$4" >/dev/null || exit $?',
    "baseline": '"$1" "$2" "$3" "$4" >/dev/null || exit $?',
    "literal": '"$1" "$2" "$3" "$4" >/dev/null || exit $?',
    "limit": '"$1" "$2" "$3" "$4" || exit $?',
    # murv-explain writes no file, its report goes to standard output; 1 says
    # it warned.
    "explain": '"$1" "$2" "$3" >"$4.report"; s=$?; [ $s -le 1 ] || exit $s',
    # The same with the weak signal of misspelt names asked for too.
    "explain_near": '"$1" -Wnear-name "$2" "$3" >"$4.report"; s=$?; [ $s -le 1 ] || exit $s',
    "floor": '{ cat "$2" >"$4" && cat "$3" >>"$4" && cat "$3" "$2" >/dev/null; } || exit $?',
    # No line matching is no failure for grep; with its output on /dev/null
    # grep stops at the first match, and in the plain C locale it takes
    # minutes.
    "grep": 'LC_ALL=C.UTF-8 grep -c -F -w -f "$2" "$3" >"$4.grep"; s=$?; [ $s -le 1 ] || exit $s',
}

# ---- Settings ---------------------------------------------------------------------
env = os.environ
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.chdir(root)
quick = env.get("MURV_BENCH_QUICK", "0") not in ("", "0")
build = env.get("MURV_BENCH_BUILD", "build-bench")
seed = env.get("MURV_BENCH_SEED", "42")
cap = float(env.get("MURV_BENCH_TIMEOUT", "60"))
cpu_counts = env.get("MURV_BENCH_CPUS", "1 2 4 8 all").split()
baseline = env.get("MURV_BENCH_BASELINE", "")
runs = int(env.get("MURV_BENCH_RUNS", "3" if quick else "5"))
if quick:
    text_bytes, hostile_bytes, literal_bytes, explain_bytes = 10_000_000, 1_000_000, 1_000_000, 2_000_000
    rss_sizes, flooded_sizes = [1_000_000, 10_000_000, 100_000_000], [2_000_000]
else:
    text_bytes, hostile_bytes, literal_bytes, explain_bytes = 100_000_000, 10_000_000, 2_000_000, 20_000_000
    rss_sizes, flooded_sizes = [10_000_000, 100_000_000, 1_000_000_000], [2_000_000, 9_600_000]
# The 10 KB input takes about a millisecond: each timed run runs it this
# many times in a row.
small_bytes, small_repeat = 10_000, 20
# Commands slower than this in the first round are timed 3 times at most.
slow_us = 2_000_000
data = os.path.join(build, "bench-data")


def say(text):
    print(text, file=sys.stderr, flush=True)


def stop(text):
    say(text)
    sys.exit(1)


def size_text(size):
    if size >= 1e9:
        return "%g GB" % (size / 1e9)
    return "%g MB" % (size / 1e6) if size >= 1e6 else "%g KB" % (size / 1e3)


# ---- Tools and build ---------------------------------------------------------------
def need_package(package, why):
    """Installs a missing Debian package when run as root; otherwise says
    what is missing and stops."""
    if not shutil.which("dpkg-query"):
        return
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    if "install ok installed" in status.stdout:
        return
    if os.geteuid() == 0 and shutil.which("apt-get"):
        say(f"installing {package} ({why}) ...")
        subprocess.run(["apt-get", "update"], stdout=subprocess.DEVNULL, check=True)
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", package], stdout=subprocess.DEVNULL,
                       check=True, env={**env, "DEBIAN_FRONTEND": "noninteractive"})
    else:
        stop(f"bench/run.py needs {package} ({why}), which is not installed: apt-get install {package}")


need_package("time", "/usr/bin/time, for peak memory")
need_package("libbenchmark-dev", "Google Benchmark, to build bench/")
if not os.access("/usr/bin/time", os.X_OK):
    stop("bench/run.py needs /usr/bin/time: apt-get install time")
if not shutil.which("taskset"):
    stop("bench/run.py needs taskset: apt-get install util-linux")

say(f"building murv and the benchmark tools in {build}/ ...")
built = subprocess.run(f'cmake -S . -B "{build}" -DCMAKE_BUILD_TYPE=Release -DMURV_BUILD_BENCHMARKS=ON '
                       f'-DBUILD_TESTING=OFF && cmake --build "{build}" -j "$(nproc)"',
                       shell=True, capture_output=True, text=True)
if built.returncode != 0:
    sys.stderr.write(built.stdout + built.stderr)
    stop("bench/run.py: the build failed")
program = {
    "murv": env.get("MURV_BENCH_MURV") or f"{build}/murv",
    "explain": env.get("MURV_BENCH_EXPLAIN") or f"{build}/murv-explain",
    "literal": f"{build}/bench/murv_literal",
    "limit": f"{build}/bench/murv_limit",
    "baseline": baseline,
}
program["explain_near"] = program["explain"]
generator = f"{build}/bench/murv_bench_data"
for name in [program["murv"], program["explain"]] + ([baseline] if baseline else []):
    if not os.access(name, os.X_OK):
        stop(f"bench/run.py: {name} is no program")

# ---- Processors --------------------------------------------------------------------
# The processors this driver may use; a count of N takes the first N of them.
allowed = sorted(os.sched_getaffinity(0))


def cpu_list_of(chosen):
    if len(chosen) > 2 and chosen[-1] - chosen[0] == len(chosen) - 1:
        return f"{chosen[0]}-{chosen[-1]}"
    return ",".join(str(cpu) for cpu in chosen)


cpu_list, cpu_label, cpu_sets = {}, {}, []
for count in cpu_counts:
    n = len(allowed) if count == "all" else int(count)
    if n > len(allowed):
        say(f"  {count} processors asked for, {len(allowed)} available: left out")
        continue
    cpu_list[count] = cpu_list_of(allowed[:n])
    if count == "all":
        cpu_label[count] = f"all {len(allowed)} processors"
    else:
        cpu_label[count] = f"{n} processor{'' if n == 1 else 's'} (taskset -c {cpu_list[count]})"
    cpu_sets.append(count)
cpu_list["all"] = cpu_list_of(allowed)
cpu_label["all"] = f"all {len(allowed)} processors"


# ---- Data ---------------------------------------------------------------------------
def generate(kind, size):
    """Has the generator write `kind` data of `size` bytes, unless the same
    seed, size and generator already did; returns the directory."""
    directory = f"{data}/{kind}-{size}"
    with open(generator, "rb") as made:
        stamp = f"{seed} {size} {hashlib.sha256(made.read()).hexdigest()}\n"
    try:
        with open(f"{directory}/stamp") as kept:
            if kept.read() == stamp:
                return directory
    except OSError:
        pass
    say(f"generating {kind} data of {size_text(size)} (seed {seed}) in {directory}/ ...")
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    subprocess.run([generator, kind, seed, str(size), directory], check=True)
    with open(f"{directory}/stamp", "w") as kept:
        kept.write(stamp)
    return directory


text = generate("text", text_bytes)
explain_data = generate("explain", explain_bytes)
small = generate("text", small_bytes)
hostile = generate("hostile", hostile_bytes)
rss_text = {size: generate("text", size) for size in rss_sizes}
flooded = {size: generate("flooded", size) for size in flooded_sizes}
with open(f"{text}/input.c", "rb") as whole, open(f"{text}/input_prefix.c", "wb") as prefix:
    prefix.write(whole.read(literal_bytes))

# Outputs go to a tmpfs, so that what is timed is murv's work and not the
# disk's; one output file per input, shared by every command run on it, so
# that each run replaces an output of about its own size, as a build that
# runs murv again does.
if env.get("MURV_BENCH_OUT"):
    out = tempfile.mkdtemp(prefix="murv-bench.", dir=env["MURV_BENCH_OUT"])
elif subprocess.run(["stat", "-f", "-c", "%T", "/dev/shm"], capture_output=True, text=True).stdout.strip() == "tmpfs":
    out = tempfile.mkdtemp(prefix="murv-bench.", dir="/dev/shm")
else:
    say(f"  /dev/shm is no tmpfs: the outputs go to {data}/ (set MURV_BENCH_OUT to a tmpfs)")
    out = tempfile.mkdtemp(prefix="out.", dir=data)
atexit.register(shutil.rmtree, out, True)
out_filesystem = subprocess.run(["stat", "-f", "-c", "%T", out], capture_output=True, text=True).stdout.strip()


def output_of(input_file):
    return os.path.join(out, input_file.replace("/", "_") + ".out")


# ---- The jobs -----------------------------------------------------------------------
@dataclass
class Job:
    processors: str
    kind: str
    library: str
    input: str
    repeat: int
    runs: int
    state: str = "ok"
    times: list = field(default_factory=list)

    def median(self):
        ordered = sorted(self.times)
        return ordered[(len(ordered) + 1) // 2 - 1]


jobs = {}


def add_job(name, processors, kind, library, input_file, repeat=1):
    jobs[name] = Job(processors, kind, library, input_file, repeat, runs)


for processors in cpu_sets:
    for library, _ in TEXT_LIBRARIES:
        # Each command right after murv, so that both run under about the same
        # load from the rest of the machine.
        add_job(f"murv_{library}@{processors}", processors, "murv", f"{text}/{library}.murv", f"{text}/input.c")
        add_job(f"floor_{library}@{processors}", processors, "floor", f"{text}/{library}.murv", f"{text}/input.c")
        if baseline:
            add_job(f"baseline_{library}@{processors}", processors, "baseline", f"{text}/{library}.murv",
                    f"{text}/input.c")
        add_job(f"explain_{library}@{processors}", processors, "explain", f"{text}/{library}.murv", f"{text}/input.c")
for library, _ in TEXT_LIBRARIES:
    if f"murv_{library}@all" not in jobs:
        add_job(f"murv_{library}@all", "all", "murv", f"{text}/{library}.murv", f"{text}/input.c")
    add_job(f"limit_{library}", "all", "limit", f"{text}/{library}.murv", f"{text}/input.c")
add_job("grep", "all", "grep", f"{text}/names.txt", f"{text}/input.c")
add_job("murv_prefix", "all", "murv", f"{text}/library.murv", f"{text}/input_prefix.c")
add_job("literal_prefix", "all", "literal", f"{text}/library.murv", f"{text}/input_prefix.c")
for library in ("library", "library_small"):
    for kind in ["murv", "floor", "explain"] + (["baseline"] if baseline else []):
        add_job(f"{kind}_small_{library}", "all", kind, f"{small}/{library}.murv", f"{small}/input.c", small_repeat)
for kind, _ in HOSTILE_PAIRS:
    for command in ("murv", "literal", "floor", "limit", "explain"):
        add_job(f"{command}_{kind}", "all", command, f"{hostile}/{kind}.murv", f"{hostile}/{kind}.in")
    # On one processor too, where threads cannot hide how much work the scan
    # does.
    if "1" in cpu_list:
        for command in ("murv", "literal"):
            add_job(f"{command}_{kind}@1", "1", command, f"{hostile}/{kind}.murv", f"{hostile}/{kind}.in")
# murv-explain's own hostile pairs, on one processor (on all when one
# processor is not among the counts asked for).
explain_cpus = "1" if "1" in cpu_list else "all"
add_job("murv_z_runs", explain_cpus, "murv", f"{explain_data}/z_runs.murv", f"{explain_data}/zz.in")
add_job("explain_z_runs", explain_cpus, "explain", f"{explain_data}/z_runs.murv", f"{explain_data}/zz.in")
for input_name in ("routines", "routines_small"):
    for command in ("murv", "explain", "explain_near"):
        add_job(f"{command}_{input_name}", explain_cpus, command, f"{explain_data}/routines.murv",
                f"{explain_data}/{input_name}.in")
for size in flooded_sizes:
    for layout in FLOODED_LAYOUTS:
        for command in ("murv", "explain"):
            add_job(f"{command}_{layout}_{size}", "all", command, f"{flooded[size]}/{layout}.murv",
                    f"{flooded[size]}/{layout}.in")


def run_under_cap(command, stdout=None):
    """Runs `command` in a process group of its own; returns its exit status,
    or None when it ran past the cap and was stopped."""
    # A blocking wait and a timer that stops the group: a wait with a
    # timeout polls, and would round every time to its polling steps.
    child = subprocess.Popen(command, stdout=stdout, start_new_session=True)
    stopped = []

    def stop_group():
        stopped.append(True)
        os.killpg(child.pid, signal.SIGKILL)

    timer = threading.Timer(cap, stop_group)
    timer.start()
    status = child.wait()
    timer.cancel()
    return None if stopped else status


def run_job(job):
    """Runs a job once; returns its status (None: stopped) and the
    wall-clock microseconds per command."""
    loop = f'i=0; while [ $i -lt "$5" ]; do {BODY[job.kind]}; i=$((i + 1)); done'
    command = ["taskset", "-c", cpu_list[job.processors], "sh", "-c", loop, job.kind, program.get(job.kind, ""),
               job.library, job.input, output_of(job.input), str(job.repeat)]
    start = time.perf_counter_ns()
    status = run_under_cap(command)
    return status, (time.perf_counter_ns() - start) // 1000 // job.repeat


def note_failure(name, job, status):
    if status is None:
        job.state = "timeout"
        say(f"  {name} ran longer than MURV_BENCH_TIMEOUT={cap:g} s: stopped, and not run again")
    else:
        job.state = f"failed (exit {status})"
        say(f"  {name} failed with exit status {status}: not run again")


def digest(path):
    with open(path, "rb") as written:
        return hashlib.sha256(written.read()).hexdigest()


# ---- Timing ---------------------------------------------------------------------------
# A first round warms the page cache, finds the commands too slow to time,
# leaves every output in place for the next run to replace, and checks murv:
# every murv, today's murv and the search per name must write the same
# output for the same library and input, on any number of processors.
say("warming up (every command once) ...")
first_of_pair, disagreements = {}, []
for name, job in jobs.items():
    status, took = run_job(job)
    if status != 0:
        note_failure(name, job, status)
        continue
    if took > slow_us and runs > 3:
        job.runs = 3
    if job.kind in ("murv", "baseline", "literal"):
        pair = (job.library, job.input)
        written = digest(output_of(job.input))
        if pair not in first_of_pair:
            first_of_pair[pair] = (written, name)
        elif first_of_pair[pair][0] != written:
            disagreements.append(f"{name} and {first_of_pair[pair][1]}")

started = time.monotonic()
for run in range(1, runs + 1):
    say(f"timing, run {run} of {runs} ...")
    for name, job in jobs.items():
        if job.state != "ok" or run > job.runs:
            continue
        status, took = run_job(job)
        if status == 0:
            job.times.append(took)
        else:
            note_failure(name, job, status)
timing_seconds = round(time.monotonic() - started)

# ---- Peak memory -----------------------------------------------------------------------
# On all processors, where murv may run the most threads.
say("reading peak memory ...")
rss_kb = {}


def read_rss(key, library, input_file):
    status = run_under_cap(["/usr/bin/time", "-f", "%M", "-o", f"{out}/rss", "taskset", "-c", cpu_list["all"],
                            program["murv"], library, input_file, output_of(input_file)], subprocess.DEVNULL)
    if status == 0:
        with open(f"{out}/rss") as report:
            rss_kb[key] = int(report.read().split()[-1])
    else:
        rss_kb[key] = "timeout" if status is None else f"failed (exit {status})"


for library, _ in TEXT_LIBRARIES:
    read_rss(library, f"{text}/{library}.murv", f"{text}/input.c")
read_rss("small", f"{small}/library.murv", f"{small}/input.c")
for kind, _ in HOSTILE_PAIRS:
    if jobs[f"murv_{kind}"].state == "timeout":
        rss_kb[kind] = "timeout"
    else:
        read_rss(kind, f"{hostile}/{kind}.murv", f"{hostile}/{kind}.in")
for size in flooded_sizes:
    read_rss(f"flooded_{size}", f"{flooded[size]}/flooded.murv", f"{flooded[size]}/flooded.in")
for size in rss_sizes:
    read_rss(f"size_{size}", f"{rss_text[size]}/library.murv", f"{rss_text[size]}/input.c")
    # The largest output would hold a gigabyte of memory for the rest of the run.
    if os.path.exists(output_of(f"{rss_text[size]}/input.c")):
        os.remove(output_of(f"{rss_text[size]}/input.c"))


# ---- Judging ---------------------------------------------------------------------------
@dataclass
class Row:
    what: str
    mine: str = ""
    theirs: str = ""
    ratio: str = ""
    target: str = ""
    verdict: str = ""
    value: object = None  # the ratio (or MB) as a number; inf when the first was stopped
    section: bool = False


rows = []
counts = {"met": 0, "not met": 0, "not measured": 0}


def section(title):
    rows.append(Row(title, section=True))


def time_text(us):
    return "%.2f s" % (us / 1e6) if us >= 1e6 else "%.1f ms" % (us / 1e3)


def ratio_text(ratio):
    """Three significant digits or so, however large or small the ratio."""
    if ratio >= 100:
        return "%.0fx" % ratio
    return "%.2fx" % ratio if ratio >= 0.1 else "%.2gx" % ratio


def rounded(value):
    return float("%.6g" % value)


def judge(value, limit):
    """Whether a value meets "at most limit"; counts the verdicts."""
    if limit is None:
        return ""
    verdict = "not measured" if value is None else "not met" if value > float(limit) else "met"
    counts[verdict] += 1
    return verdict


def target_text(limit):
    return "" if limit is None else f"<= {limit}x"


def cell(name):
    job = jobs.get(name)
    if job is None:
        return "-"
    if job.state == "ok":
        return time_text(job.median())
    return f"> {cap:g} s (stopped)" if job.state == "timeout" else job.state


def compare(what, first, second, limit=None):
    """A row comparing two jobs' medians, with the target the ratio must meet."""
    a, b = jobs.get(first), jobs.get(second)
    text, value = "-", None
    if a and b and a.state == "ok" and b.state == "ok":
        value = rounded(a.median() / b.median())
        text = ratio_text(value)
    elif a and b and a.state == "timeout" and b.state == "ok":
        text, value = "> " + ratio_text(rounded(cap * 1e6 / b.median())), float("inf")
    elif a and b and a.state == "ok" and b.state == "timeout":
        value = rounded(a.median() / (cap * 1e6))
        text = "< " + ratio_text(value)
    rows.append(Row(what, cell(first), cell(second), text, target_text(limit), judge(value, limit), value))


def compare_per_byte(what, name):
    """murv's time per input byte on a hostile pair against its time per
    byte on the program text with the 1600-name library."""
    base, job = jobs["murv_library@all"], jobs[name]
    mine, theirs, text, value = cell(name), cell("murv_library@all"), "-", None
    size, base_size = os.path.getsize(job.input), os.path.getsize(base.input)
    if base.state == "ok":
        theirs = "%.2f ns/B" % (base.median() * 1e3 / base_size)
        if job.state == "ok":
            mine = "%.2f ns/B" % (job.median() * 1e3 / size)
            value = rounded((job.median() / size) / (base.median() / base_size))
            text = ratio_text(value)
        elif job.state == "timeout":
            mine = "> %.2f ns/B" % (cap * 1e9 / size)
            text, value = "> " + ratio_text(rounded((cap * 1e6 / size) / (base.median() / base_size))), float("inf")
    rows.append(Row(what, mine, theirs, text, "", "", value))


def compare_flat(what, whole, part, limit):
    """A row comparing one command's time per input byte on a whole input
    with its time per byte on a part of it: 1 is flat."""
    a, b = jobs[whole], jobs[part]
    text, value = "-", None
    if a.state == "ok" and b.state == "ok":
        value = rounded((a.median() / os.path.getsize(a.input)) / (b.median() / os.path.getsize(b.input)))
        text = ratio_text(value)
    rows.append(Row(what, cell(whole), cell(part), text, target_text(limit), judge(value, limit), value))


def mb_text(kb):
    if isinstance(kb, int):
        return "%.1f MB" % (kb / 1024)
    return f"> {cap:g} s (stopped)" if kb == "timeout" else kb


def rss_row(what, key, other=None, limit=None):
    """A memory row: the peak against the limit in MB, or against another
    peak, as a ratio, against the target ratio."""
    kb = rss_kb[key]
    if other is None:
        value = rounded(kb / 1024) if isinstance(kb, int) else None
        rows.append(Row(what, mb_text(kb), "", "", f"<= {RSS_LIMIT_MB} MB", judge(value, RSS_LIMIT_MB), value))
        return
    other_kb = rss_kb[other]
    value = rounded(kb / other_kb) if isinstance(kb, int) and isinstance(other_kb, int) else None
    rows.append(Row(what, mb_text(kb), mb_text(other_kb), ratio_text(value) if value is not None else "",
                    target_text(limit), judge(value, limit), value))


T, H = size_text(text_bytes), size_text(hostile_bytes)
shape = dict(TEXT_LIBRARIES)
for processors in cpu_sets:
    section(f"C-like program text, {T}, on {cpu_label[processors]}")
    at = f"@{processors}"
    for library, label in TEXT_LIBRARIES:
        floor_target = ONE_PROCESSOR_FLOOR_TARGET[library] if processors == "1" else FLOOR_TARGET.get(processors)
        compare(f"{label} / fair floor", f"murv_{library}{at}", f"floor_{library}{at}", floor_target)
        compare(f"{label}, murv-explain / murv", f"explain_{library}{at}", f"murv_{library}{at}",
                EXPLAIN_TARGET if processors == "1" else None)
        if baseline:
            one = BASELINE_TARGET if cpu_list[processors] == str(allowed[0]) else None
            compare(f"{label} / today's murv", f"murv_{library}{at}", f"baseline_{library}{at}", one)
    if not baseline and processors == "1":
        rows.append(Row("today's murv: set MURV_BENCH_BASELINE", target=target_text(BASELINE_TARGET),
                        verdict=judge(None, BASELINE_TARGET)))
section(f"C-like program text, {T}, on {cpu_label['all']}: other comparisons")
compare(f"{shape['library']} / grep -c -F -w -f names", "murv_library@all", "grep")
compare(f"{shape['library']} / murv with {shape['library_small']}", "murv_library@all", "murv_library_small@all")
for library, label in TEXT_LIBRARIES:
    compare(f"{label} / limit stand-in", f"murv_{library}@all", f"limit_{library}")
compare(f"{shape['library']}, first {size_text(literal_bytes)} / search per name", "murv_prefix", "literal_prefix")
section(f"a {size_text(small_bytes)} input, on {cpu_label['all']}, time per run")
for library in ("library", "library_small"):
    compare(f"{shape[library]} / fair floor", f"murv_small_{library}", f"floor_small_{library}")
    compare(f"{shape[library]}, murv-explain / murv", f"explain_small_{library}", f"murv_small_{library}")
    if baseline:
        compare(f"{shape[library]} / today's murv", f"murv_small_{library}", f"baseline_small_{library}",
                BASELINE_TARGET)
if not baseline:
    rows.append(Row("today's murv: set MURV_BENCH_BASELINE", target=target_text(BASELINE_TARGET),
                    verdict=judge(None, BASELINE_TARGET)))
section(f"hostile pairs, about {H} of input each, on {cpu_label['all']}")
for kind, names in HOSTILE_PAIRS:
    what = f"{kind} ({names} name{'' if names == 1 else 's'})"
    compare(f"{what} / search per name", f"murv_{kind}", f"literal_{kind}", HOSTILE_TARGET)
    compare(f"{what}, murv-explain / murv", f"explain_{kind}", f"murv_{kind}")
    compare(f"{what} / fair floor", f"murv_{kind}", f"floor_{kind}")
    compare(f"{what} / limit stand-in", f"murv_{kind}", f"limit_{kind}")
    compare_per_byte(f"{what}, per byte / (a) per byte", f"murv_{kind}")
if "1" in cpu_list:
    section(f"hostile pairs, about {H} of input each, on {cpu_label['1']}")
    for kind, _ in HOSTILE_PAIRS:
        compare(f"{kind} / search per name", f"murv_{kind}@1", f"literal_{kind}@1", HOSTILE_TARGET)
section(f"1600 names in one bucket of the name index, on {cpu_label['all']}")
for size in flooded_sizes:
    S = size_text(size)
    compare(f"flooded library, {S} / random names of its layout", f"murv_flooded_{size}", f"murv_random_{size}",
            FLOODED_TARGET)
    compare(f"murv-explain: flooded library, {S} / random names", f"explain_flooded_{size}",
            f"explain_random_{size}", FLOODED_TARGET)
    compare(f"flooded library, {S}, murv-explain / murv", f"explain_flooded_{size}", f"murv_flooded_{size}")
    compare(f"random names, {S}, murv-explain / murv", f"explain_random_{size}", f"murv_random_{size}")
    compare(f"long header lists, {S}, murv-explain / murv", f"explain_lists_{size}", f"murv_lists_{size}")
E = size_text(explain_bytes)
section(f"murv-explain's hostile pairs, {E}, on {cpu_label[explain_cpus]}")
compare("one block, a line of runs of 'z', input 'zz', murv-explain / murv", "explain_z_runs", "murv_z_runs",
        EXPLAIN_TARGET)
compare("distinct words near 1600 names, murv-explain / murv", "explain_routines", "murv_routines", EXPLAIN_TARGET)
compare("the same, murv-explain -Wnear-name / murv", "explain_near_routines", "murv_routines", EXPLAIN_NEAR_TARGET)
compare_flat(f"the same, -Wnear-name, time per byte: {E} / its first tenth", "explain_near_routines",
             "explain_near_routines_small", EXPLAIN_FLAT_TARGET)
section(f"peak resident memory, on {cpu_label['all']}")
for library, label in TEXT_LIBRARIES:
    rss_row(f"{label}, {T}", library)
rss_row(f"{shape['library']}, {size_text(small_bytes)}", "small")
for kind, _ in HOSTILE_PAIRS:
    rss_row(f"{kind}, {H}", kind)
for size in flooded_sizes:
    rss_row(f"flooded library, {size_text(size)}", f"flooded_{size}")
for size in rss_sizes:
    rss_row(f"{shape['library']}, {size_text(size)}", f"size_{size}")
# Flat: within 10%, as identical runs differ by a few hundred KB.
for size in rss_sizes[1:]:
    rss_row(f"{shape['library']}, {size_text(size)} / at {size_text(rss_sizes[0])}", f"size_{size}",
            f"size_{rss_sizes[0]}", RSS_GROWTH_TARGET)

# ---- Writing ------------------------------------------------------------------------------
def git(*arguments):
    return subprocess.run(["git", *arguments], capture_output=True, text=True)


cpu = "unknown"
with open("/proc/cpuinfo") as info:
    for line in info:
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
source_commit = git("log", "-1", "--format=%h", "--", "src", "CMakeLists.txt").stdout.strip() or "unknown"
if git("diff", "--quiet", "HEAD", "--", "src", "CMakeLists.txt").returncode != 0:
    source_commit += " with local changes"
own_build = not (env.get("MURV_BENCH_MURV") or env.get("MURV_BENCH_EXPLAIN"))
measured = f"murv's sources as of commit {source_commit}" if own_build else \
    f"murv {program['murv']}, murv-explain {program['explain']}"
if baseline:
    measured += f"; today's murv: {baseline}"
machine = f"{len(allowed)} cores (nproc), CPU \"{cpu}\""
about = "\n".join([
    "Ratio: the first command's median time (or memory) over the second's; below 1 the first is faster.",
    f"Medians of {runs} runs (of at most 3 for commands over 2 s), the commands taking turns, page cache warm"
    f"{' (quick mode)' if quick else ''};",
    f"outputs on {out_filesystem}, each run replacing the last one's output.",
    f"Targets: {counts['met']} met, {counts['not met']} not met, {counts['not measured']} not measured.",
    f"Machine: {machine}; seed {seed}; {measured}.",
])


def markdown_table():
    lines = ["| measured | murv | compared with | ratio | target | |", "|---|---|---|---|---|---|"]
    for row in rows:
        if row.section:
            lines.append(f"| **{row.what}** | | | | | |")
        else:
            lines.append(f"| {row.what} | {row.mine} | {row.theirs} | {row.ratio} | {row.target} | {row.verdict} |")
    return "\n".join(lines) + "\n"


if env.get("MURV_BENCH_TSV") == "1":
    print("section\tmeasured\tfirst\tsecond\tratio\ttarget\tverdict")
    current = ""
    for row in rows:
        if row.section:
            current = row.what
        else:
            value = "" if row.value is None else "%.6g" % row.value
            print("\t".join([current, row.what, row.mine, row.theirs, value, row.target, row.verdict]))
elif env.get("MURV_BENCH_MARKDOWN") == "1":
    print(markdown_table())
    print(about)
else:
    width = max([10] + [len(row.what) for row in rows])
    print(f"{'measured':<{width}}  {'murv':>18}  {'compared with':>18}  {'ratio':>8}  {'target':>9}")
    for row in rows:
        if row.section:
            print(f"\n{row.what}")
        else:
            print(f"  {row.what:<{width - 2}}  {row.mine:>18}  {row.theirs:>18}  {row.ratio:>8}  {row.target:>9}"
                  f"  {row.verdict}".rstrip())
    print()
    print(about)
say(f"timed runs took {timing_seconds} s")

if env.get("MURV_BENCH_TIMES") == "1":
    print("\nevery run, in ms, in the order run:")
    for name, job in jobs.items():
        runs_text = " ".join("%.1f" % (us / 1e3) for us in job.times)
        print(f"  {name:<32} {runs_text}{'' if job.state == 'ok' else ' ' + job.state}")

# docs/benchmarks.md: a full run of this checkout's own programs, on every
# processor count, says what the document says.
if env.get("MURV_BENCH_DOC", "1") != "0":
    full = not quick and own_build and cpu_counts == ["1", "2", "4", "8", "all"] and runs >= 5
    if not full:
        say("docs/benchmarks.md left as it is: it shows a full run of this checkout's own build "
            "(no MURV_BENCH_QUICK, MURV_BENCH_MURV, MURV_BENCH_EXPLAIN, MURV_BENCH_CPUS or fewer runs)")
    else:
        with open("bench/benchmarks.md.in") as template:
            page = template.read()
        replacements = {"@MEASURED@": measured, "@MACHINE@": machine, "@TABLE@": markdown_table() + "\n" + about}
        for marker, value in replacements.items():
            page = page.replace(marker, value)
        with open("docs/benchmarks.md", "w") as written:
            written.write(page)
        say("wrote docs/benchmarks.md")

if disagreements:
    stop("outputs differ for the same library and input between: " + ", ".join(disagreements))
