"""Checks a log that kill_host wrote, against its counters.

    log_kill_check.py LOG COUNTERS THREADS killed|ended|full [DRAWS]
    log_kill_check.py LOG COUNTERS THREADS kept-killed|kept-ended KEEP LINES SUMMARY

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


def main():
    log, counters_file, threads, mode = sys.argv[1:5]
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
