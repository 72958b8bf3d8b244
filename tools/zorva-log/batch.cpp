/*
 * Turns the paths given into a list of logs and reads them, while the results reach the consumer
 * in list order. ListLogs expands folders through walk; ReadLogs lets workers claim indices, call
 * ReadLog and park the results in a map until the calling thread takes the one it awaits. One
 * mutex guards that map and the counters `next` and `handed`, and one condition variable wakes
 * both sides. A log that cannot be opened or read travels as a result with its error text, so it
 * does not end the batch.
 */
#include "batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "kept_log.h"

#ifdef _WIN32
#include <io.h>

#include "settings/wide.h"
#else
#include <unistd.h>
#endif

namespace zorva::logview {
namespace fs = std::filesystem;

namespace {

// Folds ASCII capitals of `text` alone, so `prefix` must be given in lower case: a capital in it
// would match nothing.
bool startsWithFolded(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != prefix[i]) return false;
  }
  return true;
}

bool isTerminal(FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

// The logs under one folder, as paths below it, and the folders under it
// that could not be listed.
void walk(const fs::path& root, std::vector<std::string>& found,
          std::vector<std::string>& unlisted) {
  // A stack of folders still to list, as paths below the root; the empty path is the root itself.
  // Using a stack instead of recursion keeps deep trees off the call stack.
  std::vector<fs::path> pending = {fs::path()};
  while (!pending.empty()) {
    const fs::path below = pending.back();
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(root / below, ec), end;
    if (ec) {
      unlisted.push_back(below.generic_u8string());
      continue;
    }
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      const fs::path name = it->path().filename();
      std::error_code kindError;
      // symlink_status looks at the entry itself, so a link to a folder is not taken for a folder
      // here and is never pushed. That is what keeps a link to a parent from looping.
      const fs::file_status own = it->symlink_status(kindError);
      if (kindError) continue;
      if (fs::is_directory(own)) {
        pending.push_back(below / name);
      } else if (IsLogName(name.u8string())) {
        // A link to a log is read as the log.
        const fs::file_status target = it->status(kindError);
        // The link's target must be a regular file: a link to a folder that is named like a log is
        // dropped here.
        if (!kindError && fs::is_regular_file(target))
          found.push_back((below / name).generic_u8string());
      }
    }
    // Tested again after the loop, since a failed increment can also leave the iterator equal to
    // `end`. The logs found before the failure stay in `found`.
    if (ec) unlisted.push_back(below.generic_u8string());
  }
}

// An empty `below` stands for the root. "logs" and "logs/" both give "logs/a/b.log" for "a/b.log",
// as a separator already there is not doubled.
std::string joined(const std::string& folder, const std::string& below) {
  if (below.empty()) return folder;
  const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
  return folder + (separated ? "" : "/") + below;
}

}  // namespace

File OpenFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  const std::unique_ptr<wchar_t[]> wide = zorva::platform::WideFromUtf8(path.c_str());
  const std::unique_ptr<wchar_t[]> wideMode = zorva::platform::WideFromUtf8(mode);
  if (!wide || !wideMode) return File();
  return File(_wfopen(wide.get(), wideMode.get()));
#else
  return File(std::fopen(path.c_str(), mode));
#endif
}

bool IsLogName(const std::string& name) {
  if (!startsWithFolded(name, "zorvad3d11_") && !startsWithFolded(name, "zorvad3d9_")) return false;
  // The size test comes first because substr would throw on a start that wrapped below zero.
  // "ZorvaD3D9_00042.LOG" passes.
  return name.size() > 4 && startsWithFolded(name.substr(name.size() - 4), ".log");
}

std::vector<Listed> ListLogs(const std::vector<std::string>& paths) {
  std::vector<Listed> out;
  for (const std::string& path : paths) {
    std::error_code ec;
    const fs::path root = fs::u8path(path);
    // A path that is missing or cannot be examined also lands here and is listed without an error;
    // opening it later reports the failure.
    if (!fs::is_directory(root, ec)) {
      out.push_back({path, {}});
      continue;
    }
    std::vector<std::string> found, unlisted;
    walk(root, found, unlisted);
    // Directory iteration has no defined order, so sorting is what makes the output the same from
    // run to run.
    std::sort(found.begin(), found.end());
    std::sort(unlisted.begin(), unlisted.end());
    for (const std::string& folder : unlisted)
      out.push_back({joined(path, folder), "the folder cannot be listed"});
    for (const std::string& log : found) out.push_back({joined(path, log), {}});
  }
  return out;
}

// Binary reads: the line ends are the log's own, CR LF.
LogResult ReadLog(const std::string& path, LogReader::Keep keep, std::atomic<uint64_t>* bytesRead) {
  LogResult result;
  result.file = path;
  const File file = OpenFile(path, "rb");
  if (!file) {
    result.error = "cannot be opened";
    return result;
  }
  LogReader reader(keep);
  // A kept log in its kept form (running, or killed): its ring read in
  // order, as the plain log a normal end would have made of it.
  if (IsKeptForm(file.get())) {
    KeptPart kept;
    uint64_t torn = 0;
    // The ring's text goes through the same reader as a plain log, so both forms are parsed alike.
    if (!ReadKeptForm(
            file.get(), [&reader](const char* text, size_t n) { reader.Feed(text, n); }, kept, torn,
            result.error)) {
      return result;
    }
    result.ok = reader.Finish(result.error);
    result.summary = reader.summary();
    // Added to, not assigned, so that torn lines the reader counted itself are kept.
    result.summary.tornLines += torn;
    // The lines said the rest; the control region what only it knows.
    KeptPart& read = result.summary.kept;
    read.keptForm = true;
    read.ringBytes = kept.ringBytes;
    read.streamBytes = kept.streamBytes;
    // A marker among the lines has already given the size; the control region fills it in only
    // without one.
    if (!read.marker) read.keepMiB = kept.keepMiB;
    if (bytesRead) *bytesRead += kept.streamBytes;
    return result;
  }
  std::vector<char> buffer(64 * 1024);
  size_t got;
  // Stops early once the reader rejects the content, so a large file that is no log is not read to
  // its end.
  while (!reader.rejected() &&
         (got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    reader.Feed(buffer.data(), got);
    if (bytesRead) *bytesRead += got;
  }
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
  if (std::ferror(file.get())) {
    result.error = "cannot be read";
    return result;
  }
  result.ok = reader.Finish(result.error);
  result.summary = reader.summary();
  return result;
}

void ReadLogs(const std::vector<Listed>& logs, const BatchOptions& options,
              const std::function<void(LogResult&)>& consume) {
  const size_t count = logs.size();
  // Between 1 and the number of logs: 8 asked for 3 logs gives 3, and 0 asked gives 1.
  const unsigned workers =
      static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(options.workers, count)));
  // Read ahead of the log awaited by at most this many.
  const size_t ahead = 4 * static_cast<size_t>(workers);
  std::mutex lock;
  std::condition_variable changed;
  std::map<size_t, LogResult> ready;
  size_t next = 0, handed = 0;
  std::atomic<uint64_t> bytes{0};

  // Must not let an exception out on a worker, where it would end the process through
  // std::terminate. A half-filled result is replaced by a fresh one.
  const auto readOne = [&](size_t i) {
    LogResult result;
    try {
      if (!logs[i].error.empty()) {
        result.file = logs[i].path;
        result.error = logs[i].error;
      } else {
        result = ReadLog(logs[i].path, options.keep, &bytes);
      }
    } catch (const std::exception&) {
      result = LogResult();
      result.file = logs[i].path;
      result.error = "out of memory";
    }
    return result;
  };
  const auto work = [&] {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      // Sleeps while the window is full. Setting `next` to `count` also makes this true, which is
      // how the workers are told to stop.
      changed.wait(held, [&] { return next >= count || next < handed + ahead; });
      if (next >= count) return;
      // Claimed under the lock, so no two workers take the same log; the lock is then released so
      // that reads run side by side.
      const size_t i = next++;
      held.unlock();
      LogResult result = readOne(i);
      held.lock();
      try {
        ready.emplace(i, std::move(result));
      } catch (const std::exception&) {
        LogResult failed;
        failed.file = logs[i].path;
        failed.error = "out of memory";
        ready.emplace(i, std::move(failed));
      }
      changed.notify_all();
    }
  };

  // One worker without progress to show: read on this thread.
  const bool onThreads = workers > 1 || options.progress;
  std::vector<std::thread> threads;
  if (onThreads) {
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
  }
  const auto started = std::chrono::steady_clock::now();
  auto lastShown = started;
  bool shown = false;
  const bool overwrite = isTerminal(stderr);
  // `done` counts logs handed to the consumer, not logs read. The first line waits 2 seconds,
  // later ones at least 1 second apart; a terminal gets one line rewritten by a carriage return, a
  // file gets separate lines.
  const auto showProgress = [&](size_t done) {
    if (!options.progress) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - started < std::chrono::seconds(2) || now - lastShown < std::chrono::seconds(1))
      return;
    lastShown = now;
    shown = true;
    const double seconds = std::chrono::duration<double>(now - started).count();
    std::fprintf(stderr, "%szorva-log: %zu of %zu logs, %.1f MB read, %.0f s%s",
                 overwrite ? "\r" : "", done, count, static_cast<double>(bytes.load()) / 1e6,
                 seconds, overwrite ? "" : "\n");
    std::fflush(stderr);
  };

  // Whatever the consumer meets, the workers are stopped and joined.
  struct Joiner {
    std::vector<std::thread>& threads;
    std::mutex& lock;
    std::condition_variable& changed;
    size_t& next;
    size_t count;
    ~Joiner() {
      {
        // The change is made under the lock so that a worker between testing its condition and
        // going to sleep cannot miss the wake-up. A worker in the middle of a read finishes that
        // log first.
        std::lock_guard<std::mutex> held(lock);
        next = count;
      }
      changed.notify_all();
      for (std::thread& t : threads) t.join();
    }
  } joiner{threads, lock, changed, next, count};
  for (size_t i = 0; i < count; ++i) {
    LogResult result;
    if (!onThreads) {
      result = readOne(i);
    } else {
      std::unique_lock<std::mutex> held(lock);
      // Wakes at least every 250 ms to show progress. The lock is dropped while printing, and the
      // map is searched again after it is retaken, so a result stored meanwhile is not missed.
      while (ready.find(i) == ready.end()) {
        changed.wait_for(held, std::chrono::milliseconds(250));
        held.unlock();
        showProgress(i);
        held.lock();
      }
      auto it = ready.find(i);
      result = std::move(it->second);
      ready.erase(it);
      // Moves the read-ahead window on by one; the notify below wakes workers that were waiting
      // for it.
      handed = i + 1;
      changed.notify_all();
    }
    // Called without the lock, so a slow consumer does not keep workers from storing results.
    consume(result);
  }
  if (shown && overwrite) std::fputc('\n', stderr);
}

}  // namespace zorva::logview
