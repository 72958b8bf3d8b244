// The kept writer through the trace log itself, on real files: many laps of
// its ring from one and from four threads, then the normal end's rewrite
// held against what the test wrote: the head's lines, the marker with the
// exact counts of what was left out, the whole session's counters, and the
// newest lines in order, byte for byte.
#include "log/kept_log.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "log/kept_format.h"
#include "log/trace_log.h"

namespace zorva {
namespace {

// A folder of its own in the system's temporary folder, removed after.
class KeptLogFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "zkl" + std::to_string(GetCurrentProcessId()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path_ = folder_ + "\\kept_" + std::to_string(GetCurrentProcessId()) + ".log";
  }
  void TearDown() override {
    DeleteFileA(path_.c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  void Open(uint64_t keepMiB) {
    TraceLogOptions options;
    options.folder = folder_.c_str();
    options.keepMiB = keepMiB;
    OpenTraceLog("kept_%d.log", options);
  }
  std::string Read() const {
    HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t at = 0;
    DWORD got = 0;
    while (at < bytes.size() &&
           ReadFile(file, &bytes[at],
                    static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1 << 24)), &got,
                    nullptr) &&
           got > 0)
      at += got;
    CloseHandle(file);
    return bytes;
  }
  std::string folder_, path_;
};

// Line n of thread t: its numbers, then a filler whose length (2 to 180
// bytes) the number decides, so that lines straddle chunks and the ring's
// end at every offset.
std::string LineOf(int thread, uint64_t n) {
  const size_t filler = 2 + (n * 7919 + static_cast<uint64_t>(thread) * 104729) % 179;
  return std::to_string(thread) + " " + std::to_string(n) + " " +
         std::string(filler, 'a' + n % 26) + "\r\n";
}

void Write(int thread, uint64_t n) {
  const std::string line = LineOf(thread, n);
  // Without its line end: TraceLine writes "\n" as "\r\n".
  TraceLine("%.*s\n", static_cast<int>(line.size() - 2), line.c_str());
}

// The head's lines: those that fit in its bound, in order.
size_t HeadLines(const std::vector<std::string>& lines) {
  uint64_t used = 0;
  size_t n = 0;
  while (n < lines.size() && used + lines[n].size() <= kept::kHeadBytes) used += lines[n++].size();
  return n;
}

TEST_F(KeptLogFolder, TwentyMillionLinesKeepTheHeadAndTheNewestInOrder) {
  constexpr uint64_t kKeep = 16;
  constexpr uint64_t kLines = 20'000'000;
  Open(kKeep);
  std::vector<uint16_t> lengths(kLines);
  for (uint64_t n = 0; n < kLines; ++n) {
    Write(0, n);
    lengths[n] = static_cast<uint16_t>(LineOf(0, n).size());
  }
  SessionCounters::CountDevice();
  CloseTraceLog();
  const std::string bytes = Read();
  const uint64_t ring = (kKeep << 20) + kept::kSlack;
  EXPECT_LE(bytes.size(), kept::FileBound(kKeep));

  // The head: exactly the lines that fit.
  std::vector<std::string> first;
  for (uint64_t n = 0; n < 5000; ++n) first.push_back(LineOf(0, n));
  const size_t headLines = HeadLines(first);
  std::string head;
  for (size_t n = 0; n < headLines; ++n) head += first[n];
  ASSERT_EQ(bytes.substr(0, head.size()), head);

  // The ring's stream: where each line went, and that some straddled the
  // ring's end (a wrap in the middle of a line).
  uint64_t stream = 0, straddled = 0;
  std::vector<uint64_t> startOf(kLines + 1);
  for (uint64_t n = headLines; n < kLines; ++n) {
    startOf[n] = stream;
    if (stream / ring != (stream + lengths[n] - 1) / ring) ++straddled;
    stream += lengths[n];
  }
  startOf[kLines] = stream;
  EXPECT_GT(straddled, 50u);

  // The marker, the session's line, then the newest lines to the end.
  const size_t markerEnd = bytes.find("\r\n", head.size());
  ASSERT_NE(markerEnd, std::string::npos);
  unsigned long long mib = 0, leftLines = 0, leftBytes = 0;
  ASSERT_EQ(std::sscanf(bytes.c_str() + head.size(),
                        "Log: kept the newest %llu MiB: %llu lines (%llu bytes) left out here",
                        &mib, &leftLines, &leftBytes),
            3)
      << bytes.substr(head.size(), 200);
  EXPECT_EQ(mib, kKeep);
  const size_t sessionEnd = bytes.find("\r\n", markerEnd + 2);
  EXPECT_EQ(bytes.substr(markerEnd + 2, sessionEnd - markerEnd - 2),
            "Log: the whole session: 0 frames, 0 failed presents, 0 draws, 0 dispatches, 1 "
            "devices");
  const uint64_t oldest = headLines + leftLines;
  ASSERT_LT(oldest, kLines);
  EXPECT_EQ(leftBytes, startOf[oldest]);
  // The newest Keep MiB are kept whole; of the slack, some.
  EXPECT_LE(leftBytes, stream - (kKeep << 20));
  EXPECT_GE(leftBytes, stream - ring);
  size_t at = sessionEnd + 2;
  uint64_t n = oldest;
  for (; n < kLines && at < bytes.size(); ++n) {
    const std::string line = LineOf(0, n);
    if (bytes.compare(at, line.size(), line) != 0) break;
    at += line.size();
  }
  EXPECT_EQ(n, kLines) << "line " << n << " is not where it belongs: " << bytes.substr(at, 80);
  EXPECT_EQ(at, bytes.size());
}

// Four threads, many laps, the whole session counted by each as it goes:
// each thread's kept lines are the newest of its own, in order, up to its
// last; the counters are the totals. The threads stop together (at a total
// of lines), so that each has lines among the newest.
TEST_F(KeptLogFolder, ThreadsKeepTheirNewestLinesInOrderAndTheSessionCounts) {
  constexpr int kThreads = 4;
  constexpr uint64_t kTotal = 4'000'000;
  Open(2);
  std::atomic<uint64_t> total{0};
  std::vector<uint64_t> written(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &total, &written] {
      uint64_t n = 0;
      for (; total.fetch_add(1) < kTotal; ++n) {
        Write(t, n);
        SessionCounters::CountDraws(1);
        if (n % 100 == 99) SessionCounters::CountFrame(n % 1000 == 999 ? 40000 : 16000 + t, false);
      }
      written[t] = n;
      SessionCounters::CountFrame(SessionCounters::kNoFrameTime, true);
      SessionCounters::CountDispatches(3);
    });
  }
  for (std::thread& thread : threads) thread.join();
  CloseTraceLog();
  uint64_t frames = 0;
  for (uint64_t n : written) frames += n / 100;
  const std::string bytes = Read();
  EXPECT_LE(bytes.size(), kept::FileBound(2));
  const std::string session = "\r\nLog: the whole session: " + std::to_string(frames) +
                              " frames, 4 failed presents, " + std::to_string(kTotal) +
                              " draws, 12 dispatches, 0 devices\r\n";
  const size_t sessionAt = bytes.find(session);
  ASSERT_NE(sessionAt, std::string::npos) << session;

  std::vector<uint64_t> next(kThreads, UINT64_MAX);
  size_t at = sessionAt + session.size(), lines = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    int t = -1;
    unsigned long long n = 0;
    ASSERT_EQ(std::sscanf(bytes.c_str() + at, "%d %llu ", &t, &n), 2);
    ASSERT_TRUE(t >= 0 && t < kThreads);
    ASSERT_EQ(bytes.substr(at, end + 2 - at), LineOf(t, n));
    if (next[t] != UINT64_MAX) {
      ASSERT_EQ(n, next[t]) << "thread " << t;
    }
    next[t] = n + 1;
    at = end + 2;
    ++lines;
  }
  EXPECT_GT(lines, 10000u);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], written[t]) << "thread " << t;
}

// A ring that never went round: no marker, the very bytes of an unkept log.
TEST_F(KeptLogFolder, ARingThatNeverWentRoundIsThePlainLog) {
  Open(1);
  std::string expected;
  for (uint64_t n = 0; n < 5000; ++n) {
    Write(1, n);
    expected += LineOf(1, n);
  }
  ASSERT_GT(expected.size(), kept::kHeadBytes);
  ASSERT_LT(expected.size(), kept::kHeadBytes + (1u << 20));
  CloseTraceLog();
  EXPECT_EQ(Read(), expected);
}

}  // namespace
}  // namespace zorva
