// zorva-log --fleet: many sessions as one table for a person, a row per
// executable (how its sessions ended, their frame rate and frame times,
// hitches, failed presents), and the same as an SVG picture.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "render.h"

namespace zorva::logview {

class Fleet {
 public:
  /// Sessions are added in the order listed; only what the table needs
  /// is kept of each.
  void Add(const LogResult& result);
  std::string Text() const;
  std::string Svg() const;

  /// The row's name for a session: its executable's file name, as the
  /// header gives it; "(no header)" without one.
  static std::string ExecutableOf(const Summary& s);

 private:
  struct Row {
    uint64_t sessions = 0, detach = 0, cutOff = 0, killed = 0;
    uint64_t failedPresents = 0;
    uint64_t timedSessions = 0, hitches = 0, timedMicroseconds = 0;
    std::vector<uint64_t> fpsHundredths;  // of the sessions with frame times
    Distribution frameTimes;              // of all its sessions' timed frames
  };
  struct Figures {
    std::string fps, p99, hitchesPerHour;
  };
  Figures figures(const Row& row) const;

  std::map<std::string, Row> rows_;
  uint64_t unreadable_ = 0;
};

}  // namespace zorva::logview
