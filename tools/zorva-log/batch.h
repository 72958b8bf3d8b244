// zorva-log over many logs: the logs named and those under the folders
// named, each read by itself (so that memory does not grow with the fleet)
// by as many threads as asked, and handed on in the order listed.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log_summary.h"
#include "render.h"

namespace zorva::logview {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

/// Opens a file named in UTF-8: on Windows through the wide name, which
/// reaches every path.
File OpenFile(const std::string& path, const char* mode);

/// Whether a file's name is a library's log: ZorvaD3D11_*.log or
/// ZorvaD3D9_*.log, in any letter case (Windows' names have none).
bool IsLogName(const std::string& name);

/// A log to read, or why a path named gives none (`error` set).
struct Listed {
  std::string path;
  std::string error;
};

/// Each path named in turn: a file as it is, whatever its name; a folder
/// as the logs found under it, at any depth, in the order of their paths
/// (byte by byte), each path the folder's as named, then '/', then the
/// rest. Links to folders are not followed (no loops); a folder that
/// cannot be listed is listed with its error, and the rest go on.
std::vector<Listed> ListLogs(const std::vector<std::string>& paths);

/// Reads one log in pieces; `bytesRead`, when given, grows as it does.
LogResult ReadLog(const std::string& path, LogReader::Keep keep,
                  std::atomic<uint64_t>* bytesRead = nullptr);

struct BatchOptions {
  unsigned workers = 1;
  LogReader::Keep keep = LogReader::Keep::Bounded;
  /// A line now and then on standard error once the work has taken a
  /// while.
  bool progress = false;
};

/// Reads the logs listed, `workers` at a time, and gives each result to
/// `consume` on the calling thread in the order listed (a listing's error
/// as a result that is not ok). Only a few logs beyond the one awaited are
/// read ahead, so that the results held stay few.
void ReadLogs(const std::vector<Listed>& logs, const BatchOptions& options,
              const std::function<void(LogResult&)>& consume);

}  // namespace zorva::logview
