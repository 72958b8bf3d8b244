// Binding of the libraries an interposer forwards to: the platform's own
// from the system directory, and the separately shipped cloud runtime.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace zorva {

/// Loads `fileName` from the system directory, always by full path (the
/// interposer itself may be the file of that name beside the host), and
/// looks `names` up into `slots`, in order. Nothing is reported: a library
/// that cannot be loaded leaves every slot empty, a missing name its slot.
HMODULE LoadSystemLibrary(const char* fileName, const char* const* names, void** slots,
                          size_t count);

/// How a library reports a cloud runtime library that cannot be bound.
struct CloudFailure {
  const char* missingLibraryCaption;
  const char* missingEntryCaption;
  UINT exitCode;
};

/// Loads the cloud runtime library from `path`, exactly as given, and fills
/// `slots`: slot i gets the library's `cloudNames[i]`, or `systemSlots[i]`
/// where `cloudNames[i]` is null. When the library does not load, or lacks a
/// name, shows one message box (no owner, OK only) and ends the process with
/// the failure's exit code; the lookups stop at the first missing name.
HMODULE LoadCloudLibrary(const std::string& path, const char* const* cloudNames,
                         void* const* systemSlots, void** slots, size_t count,
                         const CloudFailure& failure);

}  // namespace zorva
