// What a file is to the Windows loader, told from its bytes by the PE/COFF
// format alone: the file is never loaded, and the same code runs natively
// and on Windows. Every offset and count in a file is untrusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorva::inspector {

/// COFF machine types an operator is likely to meet.
constexpr uint16_t kMachineX86 = 0x14c;
constexpr uint16_t kMachineX64 = 0x8664;
constexpr uint16_t kMachineArm64 = 0xAA64;

/// Files larger than this are not read: no DLL a game loads comes near it.
constexpr uint64_t kMaxImageSize = uint64_t{256} << 20;
/// How much of a file ReadPeMachine reads: linkers put the headers in the
/// first few KiB.
constexpr size_t kHeaderBytes = 64 * 1024;

enum class ImageKind {
  Unreadable,  // cannot be opened or read, or larger than the bound or the memory left
  NotImage,    // no well-formed PE image: headers, sections or exports out of bounds,
               // or sections out of order
  Program,     // a PE image without the DLL characteristic, such as an .exe
  Dll,
};

struct PeImage {
  ImageKind kind = ImageKind::Unreadable;
  uint16_t machine = 0;  // COFF machine type, for Program and Dll
  /// Dll only: the exported names GetProcAddress can resolve, in the
  /// export table's order. A forwarded name counts: where it leads is
  /// only known by loading its target.
  std::vector<std::string> exportNames;
};

/// The work a parse did, for showing that it stays in proportion to the
/// file's size whatever the file's counts and offsets say.
struct ParseWork {
  uint64_t sectionsExamined = 0;  // sections looked at to place an RVA in the file
  uint64_t nameBytesScanned = 0;  // bytes looked at for the end of an export name
};

/// Reads an image from `size` bytes at `data`; adds its work to `work`.
PeImage ParsePeImage(const uint8_t* data, size_t size, ParseWork* work = nullptr);

/// Reads the whole file at `path` (a path as the platform's narrow file
/// functions take it) and parses it; Unreadable when it holds more than
/// `maxSize` bytes.
PeImage ReadPeImage(const std::string& path, uint64_t maxSize = kMaxImageSize);

/// The machine type in the headers of the PE image at `path` (a program or
/// a DLL), read from its first kHeaderBytes alone, so that a program of
/// any size gives it; none when they hold no well-formed PE headers.
std::optional<uint16_t> ReadPeMachine(const std::string& path);

/// "x86-64", "x86", "ARM64", or the value in hex ("0x01C4").
std::string MachineName(uint16_t machine);

}  // namespace zorva::inspector
