#!/usr/bin/env python3
"""zorva-log over many logs: logs per second and MB per second read by
--jsonl with one worker and with one per processor, each against `wc -l`
of the same files (the floor: reading the bytes and finding the line
ends); and its peak memory on one log of two sizes, which must not grow
with the log. Figures, never a verdict.

    bench_zorva_log.py ZORVA_LOG [quick]
"""
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

tool = sys.argv[1]
quick = len(sys.argv) > 2 and sys.argv[2] == "quick"
rounds = 3 if quick else 11
cores = os.cpu_count() or 1


def timed_log(path, frames, seed):
    """A timed log of a game at about 60 frames per second, a few draws a
    frame on two threads and now and then a hitch."""
    rng = random.Random(seed)
    out = ["DllMain: ProcessAttach",
           "[5 1] Session: Executable C:\\Games\\g%d\\game.exe" % (seed % 7),
           "[6 1] Session: Runtime Wine 8.0",
           "[7 1] D3D11CreateDeviceAndSwapChain()"]
    t = 10
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(out) + "\r\n")
        chunk = []
        for frame in range(frames):
            for d in range(rng.randint(2, 12)):
                t += rng.randint(5, 200)
                chunk.append("[%d %d] ID3D11DeviceContext::DrawIndexed(%d, 0, 0)" %
                             (t, 1 + d % 2, rng.randint(3, 3000)))
            t += 16000 + rng.randint(0, 1400) + (50000 if rng.random() < 0.002 else 0)
            chunk.append("[%d 1] IDXGISwapChain::Present(1, 0)" % t)
            if len(chunk) > 4096:
                f.write("\r\n".join(chunk) + "\r\n")
                chunk = []
        chunk.append("[%d 1] DllMain: ProcessDetach" % (t + 10))
        f.write("\r\n".join(chunk) + "\r\n")


def run(args):
    """Seconds of one run, its output thrown away."""
    start = time.perf_counter()
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def peak_kib(args):
    """The peak resident memory of one run, in KiB (by GNU time)."""
    with tempfile.NamedTemporaryFile("r") as out:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out.name] + args,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        return int(out.read().split()[-1])


def main():
    work = tempfile.mkdtemp(prefix="zorva-log-bench.")
    try:
        count = 200 if quick else 2000
        fleet = os.path.join(work, "fleet")
        for i in range(count):
            folder = os.path.join(fleet, "m%d" % (i % 10))
            os.makedirs(folder, exist_ok=True)
            timed_log(os.path.join(folder, "ZorvaD3D11_%05d.log" % i), 300 + (i * 37) % 900, i)
        files = sorted(os.path.join(d, n) for d, _, ns in os.walk(fleet) for n in ns)
        size = sum(os.path.getsize(f) for f in files)
        print("zorva-log --jsonl over %d logs, %.1f MB, %d rounds (median, interquartile range)" %
              (len(files), size / 1e6, rounds))
        print("%-24s %10s %10s %10s %12s" % ("", "logs/s", "MB/s", "s", "x wc -l"))
        floor = ["xargs", "-0", "-n", "256", "wc", "-l"]
        jobs = [("wc -l (floor)", None)] + [("--jobs 1", 1), ("--jobs %d" % cores, cores)]
        times = {name: [] for name, _ in jobs}
        listing = "\0".join(files).encode()
        for r in range(rounds):
            order = jobs[r % len(jobs):] + jobs[:r % len(jobs)]
            for name, n in order:
                if n is None:
                    start = time.perf_counter()
                    subprocess.run(floor, input=listing, stdout=subprocess.DEVNULL, check=False)
                    times[name].append(time.perf_counter() - start)
                else:
                    times[name].append(run([tool, "--jsonl", "--quiet", "--jobs", str(n), fleet]))
        base = statistics.median(times["wc -l (floor)"])
        for name, _ in jobs:
            t = times[name]
            med = statistics.median(t)
            q = statistics.quantiles(t, n=4) if len(t) > 1 else [med, med, med]
            print("%-24s %10.0f %10.1f %10.3f %12.2f   (IQR %.3f-%.3f s)" %
                  (name, len(files) / med, size / 1e6 / med, med, med / base, q[0], q[2]))
        # One log, small and large: the peak memory stays where it is.
        print()
        print("peak memory of --jsonl on one log (GNU time's maximum resident set)")
        frames = [20000, 200000] if quick else [50000, 1000000]
        for n in frames:
            path = os.path.join(work, "ZorvaD3D11_big.log")
            timed_log(path, n, 1)
            mb = os.path.getsize(path) / 1e6
            kib = peak_kib([tool, "--jsonl", "--quiet", path])
            wc = peak_kib(["wc", "-l", path])
            print("  %8.1f MB log, %8d frames: %7d KiB (wc -l %d KiB)" % (mb, n, kib, wc))
            os.remove(path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
