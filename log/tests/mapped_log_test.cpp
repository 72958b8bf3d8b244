// The mapped writer on its own, on a real file: lines of many threads and of
// every length, across chunk and piece boundaries, each in the file once and
// whole, and the file cut to exactly its lines at the close.
#include "log/mapped_log.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zorva {
namespace {

// A file of its own in the system's temporary folder, removed after the test.
class MappedLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"zml", 0, path_);
  }
  void TearDown() override { DeleteFileW(path_); }

  HANDLE Create() const {
    return CreateFileW(path_, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  std::string Read() const {
    HANDLE file = CreateFileW(path_, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes;
    char buffer[1 << 16];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
      bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
  }

  wchar_t path_[MAX_PATH];
};

// "T N xxx...\r\n": the thread, the line's number and a filler of a length
// that the number decides, from a few bytes to a piece and more; one line
// of each thread is longer than a whole chunk.
std::string LineOf(int thread, int n) {
  size_t filler = (static_cast<size_t>(n) * 7919 + thread * 104729) % 300;
  if (n % 997 == 0) filler = MappedLog::kPiece + 11;
  if (n == 500) filler = MappedLog::kChunk + MappedLog::kChunk / 2;
  return std::to_string(thread) + " " + std::to_string(n) + " " + std::string(filler, 'x') + "\r\n";
}

TEST_F(MappedLogFile, LinesOfManyThreadsAreEachInTheFileOnceAndWhole) {
  constexpr int kThreads = 16;
  constexpr int kLines = 2000;
  auto log = std::make_unique<MappedLog>();
  ASSERT_TRUE(log->Open(Create()));
  size_t expected = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int n = 0; n < kLines; ++n) expected += LineOf(t, n).size();
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int n = 0; n < kLines; ++n) {
        const std::string line = LineOf(t, n);
        log->Write(line.data(), line.size());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  log->Close();

  const std::string bytes = Read();
  ASSERT_GT(expected, 4 * MappedLog::kChunk);  // many chunks, so many switches
  EXPECT_EQ(bytes.size(), expected);           // cut to its lines: no NUL tail
  std::map<std::pair<int, int>, int> seen;
  size_t start = 0, bad = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ++bad;
      break;
    }
    const std::string line = bytes.substr(start, end + 2 - start);
    int thread = -1, n = -1;
    if (std::sscanf(line.c_str(), "%d %d ", &thread, &n) != 2 || thread < 0 || thread >= kThreads ||
        n < 0 || n >= kLines || line != LineOf(thread, n)) {
      ++bad;
    } else {
      ++seen[{thread, n}];
    }
    start = end + 2;
  }
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads) * kLines);
  for (const auto& [line, count] : seen) EXPECT_EQ(count, 1) << line.first << " " << line.second;
}

// Closed, the writer takes a new file and starts at its beginning (the
// library freed and loaded again in one process); a closed one writes nothing.
TEST_F(MappedLogFile, OpensAgainAfterItsClose) {
  auto log = std::make_unique<MappedLog>();
  ASSERT_TRUE(log->Open(Create()));
  log->Write("first\r\n", 7);
  log->Close();
  log->Write("lost\r\n", 6);
  EXPECT_EQ(Read(), "first\r\n");
  ASSERT_TRUE(log->Open(Create()));
  log->Write("second\r\n", 8);
  log->Close();
  EXPECT_EQ(Read(), "second\r\n");
}

}  // namespace
}  // namespace zorva
