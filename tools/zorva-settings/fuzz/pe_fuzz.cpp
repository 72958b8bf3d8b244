// libFuzzer harness for the PE reader: arbitrary bytes in, parsed from
// memory and read from a file. It must stay within the bytes (ASan), do
// work in proportion to their number, and say the same either way.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/zorva-settings/pe_image.h"

using namespace zorva::inspector;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "pe_fuzz: %s\n", what);
  std::abort();
}

// A file of this run's own in the temporary folder, which the fuzz test
// points at a folder it removes (libFuzzer ends without exit handlers).
const std::string& scratchFile() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("pe_fuzz_" + std::to_string(getpid()) + ".bin"))
          .string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the bytes, so that any read past them is caught.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), data, size);

  ParseWork work;
  const PeImage image = ParsePeImage(size ? bytes.get() : nullptr, size, &work);
  // Each RVA is placed by a binary search among at most 65,535 sections
  // (17 probes), for the export directory's four tables and each name,
  // whose pointer and ordinal take six bytes of the file; the names are
  // scanned for no more bytes than the file has, and one name's 4 KiB.
  if (work.sectionsExamined > 17 * (4 + uint64_t{size} / 6)) fail("too many section probes");
  if (work.nameBytesScanned > uint64_t{size} + 4097) fail("too many name bytes scanned");

  switch (image.kind) {
    case ImageKind::Unreadable: fail("bytes in memory were unreadable");
    case ImageKind::NotImage:
      if (image.machine != 0) fail("no image, but a machine type");
      [[fallthrough]];
    case ImageKind::Program:
      if (!image.exportNames.empty()) fail("names from no DLL");
      break;
    case ImageKind::Dll:
      if (image.exportNames.size() > 65536) fail("more names than ordinal indices");
      for (const std::string& name : image.exportNames) {
        if (name.size() > 4096 || name.find('\0') != std::string::npos) fail("malformed name");
      }
      break;
  }

  // The same bytes from a file: the same answer, and the same machine type
  // from the headers when the file is no larger than what ReadPeMachine reads.
  std::FILE* file = std::fopen(scratchFile().c_str(), "wb");
  if (!file) fail("cannot write the scratch file");
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) fail("cannot write the scratch file");
  const PeImage read = ReadPeImage(scratchFile());
  if (read.kind != image.kind || read.machine != image.machine ||
      read.exportNames != image.exportNames) {
    fail("the file reads otherwise than its bytes");
  }
  if (size <= kHeaderBytes && image.kind != ImageKind::NotImage &&
      ReadPeMachine(scratchFile()) != image.machine) {
    fail("the headers give another machine type");
  }
  return 0;
}
