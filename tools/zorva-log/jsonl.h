// zorva-log --jsonl: one line of JSON per session, flat, for the log
// pipelines operators already run (a shipper into a search index, a
// column store, sqlite). The members and their meaning are the operator's
// guide's; kSchema changes when a member's meaning does.
#pragma once

#include <cstdint>
#include <string>

#include "render.h"

namespace zorva::logview {

constexpr int kSchema = 1;

/// What a log's file name tells: the library ("d3d11", "d3d9", or empty)
/// and the process id (-1 when the name shows none).
struct NameFacts {
  std::string api;
  int64_t pid = -1;
};
NameFacts FactsOfName(const std::string& path);

/// The session's ending as one word: "detach", "cut-off" or "killed".
const char* EndWord(Ending ending);
/// The same of a whole summary: a kept log still in its kept form did not
/// end normally ("killed").
const char* EndOf(const Summary& s);

/// `count` per hour of `microseconds`, to two decimals; empty for none.
std::string PerHour(uint64_t count, uint64_t microseconds);

/// The header's value for `key`, or null.
const std::string* HeaderValue(const Summary& s, const char* key);

/// One line (with its "\n") for a log, or for a file that could not be
/// read: then with `ok` false and the reason.
std::string SessionLine(const LogResult& result);

}  // namespace zorva::logview
