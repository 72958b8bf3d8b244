// Whether a library's cloud runtime library will bind, told without loading
// it: found at the full path the library loads it from, a DLL of the machine type the
// game loads, exporting every name the library looks up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interposer/library.h"

namespace zorva::inspector {

/// The outcome for one cloud library, the first that applies in this order.
enum class CloudCheck {
  NotFound,        // no file: the game's box names the path
  Unreadable,      // found but cannot be read, so it cannot be checked
  NotImage,        // not a PE image at all (an empty or text file, say): the box names the path
  NotDll,          // a PE image that is no DLL: the box names the path
  WrongMachine,    // a DLL for another machine type: the box names the path
  MissingEntries,  // loads, but lacks names: the box names the first
  Ready,           // every name the library looks up is exported
};

/// Short text of a check's outcome, as the JSON report gives it.
const char* CheckText(CloudCheck check);

struct CloudLibraryCheck {
  CloudCheck status = CloudCheck::NotFound;
  std::string file;                         // the file read; empty when not found
  uint16_t machine = 0;                     // the file's, when it is a PE image
  std::vector<std::string> missingEntries;  // cloud names absent, in slot order

  bool found() const { return status != CloudCheck::NotFound; }
  bool machineKnown() const {
    return status == CloudCheck::NotDll || status == CloudCheck::WrongMachine ||
           status == CloudCheck::MissingEntries || status == CloudCheck::Ready;
  }
};

/// The machine type the game loads its libraries for, and whether it was
/// read from the host executable rather than assumed.
struct HostMachine {
  uint16_t machine;
  bool fromHost;
};

/// The one place that decides which machine type a cloud library must have.
HostMachine ExpectedMachine(const std::optional<std::string>& exePath);

/// Reads `library`'s cloud library at `fullPath` (as the library resolves
/// it: LibraryDescription::cloudLibraryFullPath; empty when there is none)
/// and checks it against `machine`.
CloudLibraryCheck CheckCloudLibrary(const LibraryDescription& library, const std::string& fullPath,
                                    uint16_t machine);

}  // namespace zorva::inspector
