"""Checks a log that kill_host wrote, against its counters.

    log_kill_check.py LOG COUNTERS THREADS killed|ended|full [DRAWS]
    log_kill_check.py LOG COUNTERS THREADS kept-killed|kept-ended KEEP LINES SUMMARY
    log_kill_check.py LOG COUNTERS DRAWS+LISTS session-killed|session-ended KEEP LINES SUMMARY

killed: every draw whose counter had passed it is in the log, whole; lines
  torn by the kill (a start, or nothing, then NULs) at most one per writing
  thread; NULs after the last line at most two chunks (the current one's
  rest and the one prepared after it) and a line per thread.
ended: DRAWS draws of each thread, no NUL, the file its lines and nothing
  else, the detach line last.
full (a full disk): no NUL, whole lines only, each thread's draws from 0 on
  without a gap, fewer than DRAWS of them in all.
kept-killed, kept-ended (a kept log, "Cloud/Log/Keep": KEEP MiB): LINES is
  what `zorva-log --lines` made of it, SUMMARY what zorva-log said. The file
  no larger than the ring and its head; the lines whole and in order per
  thread; each thread's draws from the oldest it kept up to its counter
  without a gap; the torn lines zorva-log counted at most one per thread
  and the wrap's; the summary names the kept part, and after a normal end
  the lines are those of the file itself (no NUL, the detach line last).
session-killed, session-ended: a kept log of `kill_host present` (with
  Times; draws as lines or counted), COUNTERS its PresentCounters, each of
  its frames DRAWS+LISTS draws and one dispatch. The ring went round at
  least four times; zorva-log's "Whole session:" line gives the host's
  frames, failed presents, draws, dispatches and its one device (after a
  kill: as of the last present that returned, or of the one the kill
  caught); its "Session frames:" percentiles lie within a bucket of the
  host's own frame times'; the kept lines' draws (a line each, or the
  Counts lines) are what zorva-log's "Draws:" line says, DRAWS+LISTS a
  frame at the median, no more than the whole session's.
Prints one line of figures; exits 1 with the reasons on a failure.
"""
import re
import struct
import sys

CHUNK = 1 << 20
LINE = re.compile(rb"^(DllMain: [A-Za-z]+|[A-Za-z0-9_]+(::[A-Za-z0-9_]+)?\(.*\)( -> [0-9A-F]+)?)$")
DRAW = re.compile(rb"^ID3D11DeviceContext::Draw\((\d+), (\d+)\)$")


HEAD = 256 << 10
CONTROL = 64 << 10
SLACK = 512 << 10


def kept(log, counters, threads, mode, keep, lines_file, summary_file):
    data = open(log, "rb").read()
    text = open(lines_file, "rb").read()
    summary = open(summary_file, "rb").read().decode("utf-8", "replace")
    problems = []
    if len(data) > HEAD + CONTROL + SLACK + keep * (1 << 20):
        problems.append("the file has %d bytes, more than its bound" % len(data))
    if b"\0" in text:
        problems.append("NUL bytes in --lines")
    if mode == "kept-ended" and text != data:
        problems.append("--lines differs from the rewritten file itself")
    if mode == "kept-killed" and data[HEAD:HEAD + 16] != b"\0ZorvaKeptLog 1\n":
        problems.append("a killed kept log is not in its kept form")
    # The head's draws run from each thread's first; the ring's, after the
    # marker, up to its counter.
    seen = [[] for _ in range(threads)]
    head = [[] for _ in range(threads)]
    part = head if b"\r\nLog: kept the newest " in text else seen
    pieces = text.split(b"\r\n")
    if pieces.pop():
        problems.append("--lines does not end with a line end")
    for piece in pieces:
        if not (LINE.match(piece) or piece.startswith(b"Log: ")):
            problems.append("not a whole line: %r" % piece[:80])
            continue
        if piece.startswith(b"Log: kept the newest "):
            part = seen
        m = DRAW.match(piece)
        if m:
            t, n = int(m.group(1)), int(m.group(2))
            if t >= threads:
                problems.append("a draw of no thread: %r" % piece)
            else:
                part[t].append(n)
    for t in range(threads):
        if head[t] and head[t] != list(range(len(head[t]))):
            problems.append("thread %d: the head's draws are not its first in order" % t)
        if not seen[t]:
            # Threads that end on their own do not end together: one that
            # was done before the oldest kept line has none of its lines in
            # the ring. A killed one was drawing until the kill.
            if not (mode == "kept-ended" and threads > 1 and part is seen):
                problems.append("thread %d: none of its draws kept" % t)
            continue
        gaps = [i for i in range(1, len(seen[t])) if seen[t][i] != seen[t][i - 1] + 1]
        if gaps:
            i = gaps[0]
            problems.append("thread %d: its kept draws are not in order without a gap: %d after %d "
                            "(%d of %d kept, %d such places)"
                            % (t, seen[t][i], seen[t][i - 1], i, len(seen[t]), len(gaps)))
        if seen[t][-1] + 1 < counters[t]:
            problems.append("thread %d: its draws end at %d, %d returned" % (t, seen[t][-1], counters[t]))
    if not any(seen):
        problems.append("no thread's draws kept")
    m = re.search(r"(\d+) torn lines", summary)
    torn = int(m.group(1)) if m else 0
    if torn > threads + 1:
        problems.append("%d torn lines for %d threads" % (torn, threads))
    if "Kept:" not in summary or "overwritten" not in summary:
        problems.append("the summary says nothing of the kept part: %s" % summary[:400])
    # The whole session's counts survive the laps, the kill and the rewrite:
    # the host made one device.
    if "Whole session:" not in summary or "0 frames, 0 failed presents" not in summary \
            or " 1 devices" not in summary:
        problems.append("the whole session's counts are not the host's: %s"
                        % [l for l in summary.splitlines() if "Whole session" in l])
    if mode == "kept-ended" and not text.endswith(b"DllMain: ProcessDetach\r\n"):
        problems.append("the detach line is not last")
    print("%d lines kept, %d torn, %d bytes, %d draws returned"
          % (len(pieces), torn, len(data), sum(counters)))
    for p in problems:
        print("FAILED: " + p)
    return 1 if problems else 0


def frame_bucket(us):
    """log/kept_format.h's FrameBucket."""
    if us < 1024:
        return us // 64
    octave = us.bit_length() - 1
    if octave >= 26:
        return 16 + 16 * 8
    return 16 + (octave - 10) * 8 + ((us >> (octave - 3)) & 7)


def percentile(sorted_times, p):
    """zorva-log's rank of a percentile over a sorted list."""
    rank = max(1, (p * len(sorted_times) + 99) // 100)
    return sorted_times[rank - 1]


COUNTS = re.compile(rb"ID3D11DeviceContext::Counts\([0-9A-F]+((?:, [A-Za-z]+ \d+)+)\)$")
DRAW_LINE = re.compile(rb"ID3D11DeviceContext::Draw[A-Za-z]*\(.*\)$")


def session(log, counters_file, per_frame, mode, keep, lines_file, summary_file):
    data = open(log, "rb").read()
    text = open(lines_file, "rb").read()
    summary = open(summary_file, "rb").read().decode("utf-8", "replace")
    raw = open(counters_file, "rb").read()
    (frames, failed, draws, dispatches, draws_at, dispatches_at, devices,
     timed) = struct.unpack("<8Q", raw[:64])
    times = sorted(struct.unpack("<%dQ" % timed, raw[64:64 + 8 * timed]))
    killed = mode == "session-killed"
    problems = []
    ring = keep * (1 << 20) + SLACK
    if len(data) > HEAD + CONTROL + ring:
        problems.append("the file has %d bytes, more than its bound" % len(data))
    if b"\0" in text:
        problems.append("NUL bytes in --lines")
    if not killed and text != data:
        problems.append("--lines differs from the rewritten file itself")
    if killed and data[HEAD:HEAD + 16] != b"\0ZorvaKeptLog 1\n":
        problems.append("a killed kept log is not in its kept form")
    m = re.search(rb"\r\nLog: kept the newest \d+ MiB: (\d+) lines \((\d+) bytes\) left out here",
                  text)
    if not m or int(m.group(2)) < 4 * ring:
        problems.append("the ring did not go round four times: %r" % (m and m.group(0)))

    def figure(pattern, where=summary):
        found = re.search(pattern, where)
        if not found:
            problems.append("zorva-log says no %r: %s" % (pattern, where[:600]))
            return None
        return [int(g) for g in found.groups()]

    whole = figure(r"Whole session: +(\d+) frames, (\d+) failed presents, (\d+) draws, "
                   r"(\d+) dispatches, (\d+) devices")
    if whole:
        f, p, d, x, v = whole
        # A kill between a present's start and its return leaves that
        # present's draws, and maybe its frame, counted.
        ok = (frames <= f <= frames + killed and failed <= p <= failed + killed and
              d in ({draws_at, draws_at + per_frame} if killed else {draws}) and d <= draws and
              x in ({dispatches_at, dispatches_at + 1} if killed else {dispatches}) and
              x <= dispatches and v == devices == 1)
        if not ok:
            problems.append("the whole session is %s, the host's %d frames, %d failed presents, "
                            "%d draws (%d at its last present), %d dispatches, %d devices"
                            % (whole, frames, failed, draws, draws_at, dispatches, devices))
    session_times = figure(r"Session frames: +(\d+) timed; median (\d+)\.(\d+) ms, 99th "
                           r"percentile (\d+)\.(\d+) ms, max (\d+)\.(\d+) ms")
    if session_times and times:
        n = session_times[0]
        if not timed <= n <= timed + killed:
            problems.append("%d frames timed, the host timed %d" % (n, timed))
        for name, at, host in (("median", 1, percentile(times, 50)),
                               ("99th percentile", 3, percentile(times, 99)),
                               ("max", 5, times[-1])):
            ours = session_times[at] * 1000 + session_times[at + 1]
            if abs(frame_bucket(ours) - frame_bucket(host)) > 1:
                problems.append("the session's %s frame time is %d us, the host's %d us"
                                % (name, ours, host))
    # The kept lines' draws (the head's and the ring's), as zorva-log read them.
    kept_draws = 0
    for piece in text.split(b"\r\n"):
        body = piece.split(b"] ", 1)[-1]
        c = COUNTS.search(body)
        if c:
            kept_draws += sum(int(n) for kind, n in re.findall(rb", ([A-Za-z]+) (\d+)", c.group(1))
                              if kind.startswith(b"Draw"))
        elif DRAW_LINE.search(body):
            kept_draws += 1
    read = figure(r"\n +Draws: +(\d+) \(.*; per frame: min \d+, median (\d+),")
    if read:
        total, median = read
        if total != kept_draws or median != per_frame or (whole and total > whole[2]):
            problems.append("zorva-log reads %d draws, %d a frame at the median; the kept lines "
                            "hold %d, the host makes %d a frame, the whole session %s"
                            % (total, median, kept_draws, per_frame, whole and whole[2]))
    print("%s; host: %d frames, %d failed, %d draws, %d timed; %d draws in the kept lines"
          % (whole, frames, failed, draws, timed, kept_draws))
    for p in problems:
        print("FAILED: " + p)
    return 1 if problems else 0


def main():
    log, counters_file, threads, mode = sys.argv[1:5]
    if mode.startswith("session"):
        return session(log, counters_file, int(threads), mode, int(sys.argv[5]), sys.argv[6],
                       sys.argv[7])
    if mode.startswith("kept"):
        threads = int(threads)
        counters = struct.unpack("<%dQ" % threads, open(counters_file, "rb").read()[: 8 * threads])
        return kept(log, counters, threads, mode, int(sys.argv[5]), sys.argv[6], sys.argv[7])
    threads = int(threads)
    draws_each = int(sys.argv[5]) if len(sys.argv) > 5 else None
    data = open(log, "rb").read()
    counters = struct.unpack("<%dQ" % threads, open(counters_file, "rb").read()[: 8 * threads])
    problems = []

    body = data.rstrip(b"\0")
    tail = len(data) - len(body)
    torn = 0
    seen = [set() for _ in range(threads)]
    lines = 0
    pieces = body.split(b"\r\n")
    last = pieces.pop()  # after the last line end: empty, or a line cut off
    if last and mode == "killed":
        torn += 1  # its start, then the NULs to the end
    elif last:
        problems.append("the last line has no line end: %r" % last[:80])
    for piece in pieces:
        # A NUL run ends a torn line; what follows it is a line of its own.
        parts = [p for p in re.split(rb"\0+", piece)]
        if len(parts) > 1:
            torn += len(parts) - 1
            piece = parts[-1]
            if not LINE.match(piece):
                torn += 1
                continue
        if not LINE.match(piece):
            problems.append("not a whole line: %r" % piece[:80])
            continue
        lines += 1
        m = DRAW.match(piece)
        if m:
            t, n = int(m.group(1)), int(m.group(2))
            if t >= threads or n in seen[t]:
                problems.append("a draw twice or of no thread: %r" % piece)
            else:
                seen[t].add(n)

    # A full disk stops the log: the draws after that are not in it.
    for t in range(threads if mode != "full" else 0):
        missing = [n for n in range(counters[t]) if n not in seen[t]]
        if missing:
            problems.append("thread %d: %d of its %d returned draws are missing, the first %d"
                            % (t, len(missing), counters[t], missing[0]))
    if mode == "killed":
        if torn > threads + 1:
            problems.append("%d torn lines for %d threads" % (torn, threads))
        if tail > 2 * CHUNK + 256 * threads:
            problems.append("a NUL tail of %d bytes, more than two chunks" % tail)
    else:
        if b"\0" in data:
            problems.append("NUL bytes in the log (%d at the end)" % tail)
        for t in range(threads):
            if seen[t] and max(seen[t]) + 1 != len(seen[t]):
                problems.append("thread %d: its draws have a gap" % t)
    if mode == "ended":
        if [len(s) for s in seen] != [draws_each] * threads:
            problems.append("draws per thread %s, expected %d each" % ([len(s) for s in seen], draws_each))
        if not body.endswith(b"DllMain: ProcessDetach\r\n"):
            problems.append("the detach line is not last")
    if mode == "full":
        if sum(len(s) for s in seen) >= draws_each * threads:
            problems.append("every draw is in the log: the disk was not full")
        if not data.endswith(b"\r\n"):
            problems.append("the log does not end with a line end")

    print("%d lines, %d torn, %d NUL bytes at the end, %d draws returned"
          % (lines, torn, tail, sum(counters)))
    for p in problems:
        print("FAILED: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
