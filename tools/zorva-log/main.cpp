// zorva-log: sums up Trevan's trace logs for an operator: how long, how
// they ended, what was created, frames and draws, and the lines that look
// wrong.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch.h"
#include "fleet.h"
#include "jsonl.h"
#include "kept_log.h"
#include "log_summary.h"
#include "render.h"
#include "tools/zorva-settings/arguments.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "settings/wide.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using zorva::logview::File;
using zorva::logview::LogResult;
using zorva::logview::OpenFile;

// Turns the command line into one of three jobs: copying a single log's lines, summing up each log
// in full detail, or reading many logs in bounded memory for JSON Lines or the fleet table.
// Parsing and the checks on option combinations come first, so a usage error returns 2 before any
// log is read. A log that fails does not stop the others; it gets a message on standard error and
// turns the exit status to 1. Results go to standard output, and a picture, when asked for, is
// written after them.
const char kUsage[] =
    "usage: zorva-log [--json] [--svg FILE] LOG...\n"
    "       zorva-log --jsonl|--fleet [--svg FILE] [--jobs N] [--quiet] PATH...\n"
    "       zorva-log --lines LOG\n"
    "\n"
    "Sums up each trace log (ZorvaD3D11_<pid>.log, ZorvaD3D9_<pid>.log): its length\n"
    "and whether it ended normally or was cut off, the devices and swap chains\n"
    "created, frames and draws per frame, dispatches, the resources created by kind,\n"
    "format and size, and the first and last lines that look wrong. Of a timed log\n"
    "(\"Cloud/Log/Times\") also its header, its length, the frame times and hitches,\n"
    "the presents that failed, and each thread's lines and draws.\n"
    "\n"
    "  --json      print the same as JSON\n"
    "  --lines     print the log's whole lines in order, as plain text: a mapped\n"
    "              writer's without its NUL tail and torn lines, a kept log's\n"
    "              (\"Cloud/Log/Keep\") head, marker and newest lines, live or killed\n"
    "  --svg FILE  also draw the draws per frame (and a timed log's frame times) and\n"
    "              the textures by format into FILE (never one of the logs, nor any\n"
    "              other trace log)\n"
    "\n"
    "Over many logs, each PATH a log or a folder searched at any depth for the\n"
    "libraries' logs (ZorvaD3D11_*.log, ZorvaD3D9_*.log), read in bounded memory:\n"
    "  --jsonl     one line of JSON per log (JSON Lines), in the order listed; a file\n"
    "              that cannot be read gives a line with \"ok\": false and why\n"
    "  --fleet     a table with a row per executable: sessions, how they ended,\n"
    "              median frames per second, 99th-percentile frame time, hitches\n"
    "              per hour, failed presents; with --svg FILE also as a picture\n"
    "  --jobs N    read N logs at a time (default: one per processor)\n"
    "  --quiet     no progress line on standard error (shown when the output is\n"
    "              not a terminal and the reading takes a while)\n"
    "\n"
    "Exit status: 0 every file was summed up, 1 a file is not a log or cannot be\n"
    "read or written, 2 usage error.\n";

// Hands back the exit status 2, so that a caller can report and leave in one return statement.
int usageError(const std::string& message) {
  std::fprintf(stderr, "zorva-log: %s\n\n%s", message.c_str(), kUsage);
  return 2;
}

// Whether two names lead to the same existing file: by the file's identity,
// so that another spelling of the same path (./x, a link) is caught too.
bool sameFile(const std::string& a, const std::string& b) {
  // Equal names count as the same file even when nothing exists there; past this point both files
  // must exist, or the answer is false.
  if (a == b) return true;
#ifdef _WIN32
  const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    const std::unique_ptr<wchar_t[]> wide = zorva::platform::WideFromUtf8(path.c_str());
    if (!wide) return false;
    // Zero access asks only for the file's information, and sharing everything lets the open
    // succeed beside a program that is still writing the log. The backup-semantics flag is what
    // allows a folder to be opened, since a path may be one.
    const HANDLE file =
        CreateFileW(wide.get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
  };
  BY_HANDLE_FILE_INFORMATION first, second;
  // The order matters: the two structures start uninitialised, and the && chain reads them only
  // after both calls have filled them. A file index is unique only within its volume, hence the
  // serial number too.
  return identity(a, first) && identity(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
#else
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

// Whether the file starts as a trace log does (after a byte-order mark, if
// an editor left one): a shell's wildcard that gave --svg a log's name.
bool isTraceLog(const std::string& path) {
  const File file = OpenFile(path, "rb");
  if (!file) return false;
  // Room for the mark's 3 bytes and the attach line's 22. Without a mark the last 3 bytes read are
  // simply not compared, and a file shorter than the attach line gives a shorter view that cannot
  // match.
  char start[3 + zorva::logview::kAttachLine.size()];
  const size_t got = std::fread(start, 1, sizeof start, file.get());
  std::string_view text(start, got);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text.substr(0, zorva::logview::kAttachLine.size()) == zorva::logview::kAttachLine;
}

bool writeFile(const std::string& path, const std::string& text) {
  // Opening with "wb" empties an existing file at once, so the checks against overwriting a log
  // must come before this call.
  File file = OpenFile(path, "wb");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // Buffered bytes may reach the disk only at the close, so its result counts as much as fwrite's.
  // It stands left of the && so that the file is closed even after a short write, and release()
  // keeps the owner from closing it a second time.
  return std::fclose(file.release()) == 0 && written;
}

bool stdoutIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

// --jsonl and --fleet: the logs listed are read in bounded memory, a line
// written as each is read (in the order listed), the table at the end.
int runMany(const std::vector<std::string>& paths, bool jsonl, const std::string* svgPath,
            unsigned jobs, bool quiet) {
  const std::vector<zorva::logview::Listed> logs = zorva::logview::ListLogs(paths);
  zorva::logview::BatchOptions options;
  options.workers = jobs;
  options.progress = !quiet && !stdoutIsTerminal();
  zorva::logview::Fleet fleet;
  int status = 0;
  // The callback changes status, fleet and standard output without a lock, so it depends on
  // ReadLogs calling it for one result at a time and being done with it on return.
  zorva::logview::ReadLogs(logs, options, [&](LogResult& result) {
    if (!result.ok) {
      std::fprintf(stderr, "zorva-log: %s: %s\n", result.file.c_str(), result.error.c_str());
      status = 1;
    }
    // A failed log is passed on as well, so it still has its line in the JSON or is seen by the
    // fleet.
    if (jsonl) {
      std::fputs(zorva::logview::SessionLine(result).c_str(), stdout);
    } else {
      fleet.Add(result);
    }
  });
  if (!jsonl) std::fputs(fleet.Text().c_str(), stdout);
  // run() refuses --svg with --jsonl, so a path here means that the fleet was filled above.
  if (svgPath && !writeFile(*svgPath, fleet.Svg())) {
    std::fprintf(stderr, "zorva-log: %s: cannot be written\n", svgPath->c_str());
    status = 1;
  }
  // Standard output is buffered, so a full disk or a closed pipe may show only at this flush.
  if (std::fflush(stdout) != 0) status = 1;
  return status;
}

int run(const std::vector<std::string>& argv) {
  bool asJson = false;
  bool jsonl = false, fleet = false, quiet = false;
  unsigned jobs = 0;
  bool linesOnly = false;
  bool svgGiven = false;
  std::string svgPath;
  std::vector<std::string> logs;
  // Cleared by "--", after which each argument is a log's name, even one that starts with a dash.
  bool options = true;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--lines") {
      linesOnly = true;
    } else if (options && arg == "--json") {
      asJson = true;
    } else if (options && arg == "--jsonl") {
      jsonl = true;
    } else if (options && arg == "--fleet") {
      fleet = true;
    } else if (options && arg == "--quiet") {
      quiet = true;
    } else if (options && arg == "--jobs") {
      if (i + 1 >= argv.size()) return usageError("--jobs needs a number");
      const std::string& n = argv[++i];
      jobs = 0;
      for (char c : n) {
        // Testing the value before it grows keeps it from overflowing: at most 1000 * 10 + 9 can
        // result, which the range check below refuses. "1024" passes, going 1, 10, 102, 1024.
        if (c < '0' || c > '9' || jobs > 1000) return usageError("--jobs " + n + ": not 1 to 1024");
        jobs = jobs * 10 + static_cast<unsigned>(c - '0');
      }
      // An empty argument leaves 0 and is refused here along with "0". After the loop, 0 can
      // therefore only mean that --jobs was not given.
      if (jobs < 1 || jobs > 1024) return usageError("--jobs " + n + ": not 1 to 1024");
    } else if (options && arg == "--svg") {
      if (i + 1 >= argv.size()) return usageError("--svg needs a file");
      if (svgGiven) return usageError("--svg given twice");
      svgGiven = true;
      // The next argument is taken as the file whatever it looks like, even if it starts with a
      // dash.
      svgPath = argv[++i];
    } else if (options && (arg == "--help" || arg == "-h")) {
      std::fputs(kUsage, stdout);
      // Leaves at once, so arguments after --help are not looked at, while a mistake before it has
      // already been reported.
      return 0;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short for this branch and is taken as a log's name.
      return usageError("unknown argument '" + arg + "'");
    } else {
      logs.push_back(arg);
    }
  }
  if (logs.empty()) return usageError("no log given");
  if (static_cast<int>(asJson) + static_cast<int>(jsonl) + static_cast<int>(fleet) > 1)
    return usageError("--json, --jsonl and --fleet are one each");
  if (svgGiven && jsonl) return usageError("--svg draws a single log or --fleet, not --jsonl");
  if ((jobs != 0 || quiet) && !jsonl && !fleet)
    return usageError("--jobs and --quiet are for --jsonl and --fleet");
  if (linesOnly) {
    if (logs.size() != 1 || asJson || jsonl || fleet || svgGiven)
      return usageError("--lines takes one log alone");
    const zorva::logview::File file = zorva::logview::OpenFile(logs[0], "rb");
    std::string error = "cannot be opened";
    // When the file does not open, the || skips WriteLines and the text set above is what gets
    // printed.
    if (!file || !zorva::logview::WriteLines(file.get(), stdout, error)) {
      std::fprintf(stderr, "zorva-log: %s: %s\n", logs[0].c_str(), error.c_str());
      return 1;
    }
    return 0;
  }
  // The picture never takes a log's place: an input is never written over.
  if (svgGiven) {
    for (const std::string& path : logs) {
      if (sameFile(svgPath, path))
        return usageError("--svg " + svgPath + " is one of the logs: it would be written over");
    }
    // With --fleet a listed path may be a folder, and the logs inside it are not in `logs`. Only
    // the picture file's own first bytes can show that it is one of them.
    if (isTraceLog(svgPath)) {
      return usageError("--svg " + svgPath +
                        " is a trace log: it would be written over (did a wildcard put a log's "
                        "name after --svg?)");
    }
  }

  if (jsonl || fleet) {
    // hardware_concurrency() may return 0 when the count is unknown, so 0 becomes 1, 8 stays 8 and
    // 128 becomes 64. The cap of 64 holds for this default alone; --jobs may ask for up to 1024.
    if (jobs == 0) jobs = std::max(1u, std::min(64u, std::thread::hardware_concurrency()));
    return runMany(logs, jsonl, svgGiven ? &svgPath : nullptr, jobs, quiet);
  }

  std::vector<LogResult> results;
  int status = 0;
  for (const std::string& path : logs) {
    // Each result, failed ones included, stays in memory until all logs are read, because the
    // renderers take the whole list.
    results.push_back(zorva::logview::ReadLog(path, zorva::logview::LogReader::Keep::Everything));
    // Valid only until the next push_back, which may move the elements.
    const LogResult& result = results.back();
    if (!result.ok) {
      std::fprintf(stderr, "zorva-log: %s: %s\n", path.c_str(), result.error.c_str());
      status = 1;
    }
  }
  const std::string text =
      asJson ? zorva::logview::RenderJson(results) : zorva::logview::RenderText(results);
  // Printed before the picture is tried, so a picture that cannot be written does not cost the
  // operator the summary.
  std::fputs(text.c_str(), stdout);
  if (svgGiven && !writeFile(svgPath, zorva::logview::RenderSvg(results))) {
    std::fprintf(stderr, "zorva-log: %s: cannot be written\n", svgPath.c_str());
    status = 1;
  }
  return status;
}

}  // namespace

// A log of any size is read in pieces; only the summary's own allocations
// can fail, and then the operator is told rather than the process ended by
// an exception.
int main(int argc, char** argv) {
  try {
    std::vector<std::string> args;
    // The names are held as UTF-8 from here on, which sameFile relies on when it widens them for
    // Windows.
    if (!zorva::inspector::Utf8Arguments(argc, argv, args)) {
      std::fputs("zorva-log: the command line cannot be read as Unicode\n", stderr);
      return 2;
    }
    return run(args);
  } catch (const std::exception&) {
    std::fputs("zorva-log: out of memory\n", stderr);
    return 1;
  }
}
