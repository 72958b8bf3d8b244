// The PE/COFF reader: the DOS and COFF headers, the optional header's
// export directory, the section table and the export name table, each read
// through bounds-checked views of the file's bytes. Sizes are added in 64
// bits, where no sum of two 32-bit fields can overflow. Whatever the counts
// say, the work stays in proportion to the file's size: an RVA is placed by
// a binary search of the sections, which must come in order as the loader
// requires, and names are scanned for no more bytes than the file has.
#include "pe_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>

#include "settings/platform.h"

namespace zorva::inspector {
namespace {

constexpr uint64_t kDosHeaderSize = 64;
constexpr uint64_t kNewHeaderField = 0x3C;  // e_lfanew
constexpr uint64_t kCoffHeaderSize = 20;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kExportDirectorySize = 40;
constexpr uint16_t kFileDll = 0x2000;
constexpr uint16_t kMagicPe32 = 0x10b;
constexpr uint16_t kMagicPe32Plus = 0x20b;
// Offsets in the optional header of NumberOfRvaAndSizes, which ends its
// fixed part; the data directories follow it, the export table first.
constexpr uint64_t kDirectoryCountPe32 = 92;
constexpr uint64_t kDirectoryCountPe32Plus = 108;

// Ordinal indices are 16 bits, so more names than that can only alias;
// refusing them bounds the work a crafted file can ask for.
constexpr uint32_t kMaxNamedExports = 65536;
// Longer names are left out of the list: no name the libraries look up
// comes near it.
constexpr uint64_t kMaxExportName = 4096;

// Little-endian reads that fail instead of reading past the end.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool holds(uint64_t offset, uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  const uint8_t* at(uint64_t offset) const { return data_ + offset; }

  bool u16(uint64_t offset, uint16_t& out) const {
    if (!holds(offset, 2)) return false;
    out = static_cast<uint16_t>(data_[offset] | data_[offset + 1] << 8);
    return true;
  }
  bool u32(uint64_t offset, uint32_t& out) const {
    if (!holds(offset, 4)) return false;
    out = 0;
    for (int i = 3; i >= 0; --i) out = out << 8 | data_[offset + i];
    return true;
  }

 private:
  const uint8_t* data_;
  uint64_t size_;
};

struct Section {
  uint32_t address;     // RVA of its first byte
  uint32_t fileBytes;   // how many of its bytes come from the file
  uint32_t fileOffset;  // where they start
};

class Image {
 public:
  Image(const Bytes& file, ParseWork& work) : file_(file), work_(work) {}

  const Bytes& file() const { return file_; }
  // Sections come in ascending RVAs, none reaching into the next, as the
  // loader requires (for a virtual size of zero the raw size counts): so at
  // most one can hold an RVA, the last that starts at or below it, and a
  // binary search finds it. False when `section` breaks the order.
  bool add(const Section& section, uint64_t extent) {
    if (section.address < end_) return false;
    end_ = section.address + extent;
    sections_.push_back(section);
    return true;
  }

  // The file offset of [rva, rva + length), when one section holds all of
  // it in bytes from the file; `rest` is what the section holds from there.
  bool map(uint64_t rva, uint64_t length, uint64_t& offset, uint64_t& rest) const {
    const auto after = std::upper_bound(sections_.begin(), sections_.end(), rva,
                                        [this](uint64_t value, const Section& s) {
                                          ++work_.sectionsExamined;
                                          return value < s.address;
                                        });
    if (after == sections_.begin()) return false;
    const Section& s = *(after - 1);
    const uint64_t into = rva - s.address;
    if (into >= s.fileBytes || length > s.fileBytes - into) return false;
    offset = s.fileOffset + into;
    rest = s.fileBytes - into;
    return true;
  }
  bool map(uint64_t rva, uint64_t length, uint64_t& offset) const {
    uint64_t rest;
    return map(rva, length, offset, rest);
  }

  enum class Text { Read, TooLong, Malformed };

  // The NUL-terminated text at `rva`. Names that take more scanning, all
  // told, than the file has bytes can only alias each other: they are
  // malformed, which bounds the scanning to the file's size.
  Text text(uint32_t rva, std::string& out) {
    uint64_t offset, rest;
    if (!map(rva, 1, offset, rest)) return Text::Malformed;
    const uint64_t scan = rest < kMaxExportName + 1 ? rest : kMaxExportName + 1;
    const void* end = std::memchr(file_.at(offset), 0, static_cast<size_t>(scan));
    const uint64_t scanned =
        end ? static_cast<uint64_t>(static_cast<const uint8_t*>(end) - file_.at(offset)) + 1 : scan;
    work_.nameBytesScanned += scanned;
    nameBytes_ += scanned;
    if (!file_.holds(0, nameBytes_)) return Text::Malformed;
    if (!end) return scan == rest ? Text::Malformed : Text::TooLong;
    const char* begin = reinterpret_cast<const char*>(file_.at(offset));
    out.assign(begin, static_cast<const char*>(end));
    return Text::Read;
  }

 private:
  const Bytes& file_;
  ParseWork& work_;
  std::vector<Section> sections_;
  uint64_t end_ = 0;        // the first RVA past the last section
  uint64_t nameBytes_ = 0;  // scanned for names so far
};

// The names of the export directory at `rva` that GetProcAddress resolves;
// false when the directory or its tables are out of bounds.
bool readExportNames(Image& image, uint32_t rva, std::vector<std::string>& names) {
  const Bytes& file = image.file();
  uint64_t directory;
  if (!image.map(rva, kExportDirectorySize, directory)) return false;
  uint32_t addressCount, nameCount, addressesRva, namesRva, ordinalsRva;
  if (!file.u32(directory + 20, addressCount) || !file.u32(directory + 24, nameCount) ||
      !file.u32(directory + 28, addressesRva) || !file.u32(directory + 32, namesRva) ||
      !file.u32(directory + 36, ordinalsRva)) {
    return false;
  }
  if (nameCount == 0) return true;
  if (nameCount > kMaxNamedExports) return false;
  uint64_t addresses = 0, namePointers, ordinals;
  if (addressCount != 0 && !image.map(addressesRva, uint64_t{addressCount} * 4, addresses))
    return false;
  if (!image.map(namesRva, uint64_t{nameCount} * 4, namePointers) ||
      !image.map(ordinalsRva, uint64_t{nameCount} * 2, ordinals)) {
    return false;
  }
  for (uint64_t i = 0; i < nameCount; ++i) {
    uint32_t nameRva;
    uint16_t index;
    if (!file.u32(namePointers + 4 * i, nameRva) || !file.u16(ordinals + 2 * i, index))
      return false;
    std::string name;
    const Image::Text read = image.text(nameRva, name);
    if (read == Image::Text::Malformed) return false;
    if (read == Image::Text::TooLong) continue;
    // A name leads to the address table through its ordinal index; an index
    // past the table, or an address of zero, resolves to nothing.
    uint32_t address = 0;
    if (index >= addressCount || !file.u32(addresses + 4 * uint64_t{index}, address)) continue;
    if (address != 0) names.push_back(std::move(name));
  }
  return true;
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File openForReading(const std::string& path) {
  return File(platform::OpenFile(path.c_str(), "rb"), &std::fclose);
}

// What the headers say, up to the section table.
struct Headers {
  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint16_t sectionCount = 0;
  uint64_t sectionTable = 0;  // file offset
  uint32_t exportRva = 0;     // 0: no export directory
};

// The DOS header, the PE signature, the COFF header, the optional header
// and the room for the section table; false when any is out of bounds.
bool readHeaders(const Bytes& file, Headers& h) {
  uint32_t peOffset;
  if (!file.holds(0, kDosHeaderSize) || std::memcmp(file.at(0), "MZ", 2) != 0 ||
      !file.u32(kNewHeaderField, peOffset)) {
    return false;
  }
  if (!file.holds(peOffset, 4) || std::memcmp(file.at(peOffset), "PE\0\0", 4) != 0) return false;

  const uint64_t coff = uint64_t{peOffset} + 4;
  uint16_t optionalSize, magic;
  if (!file.u16(coff, h.machine) || !file.u16(coff + 2, h.sectionCount) ||
      !file.u16(coff + 16, optionalSize) || !file.u16(coff + 18, h.characteristics)) {
    return false;
  }
  // The optional header must hold its fixed part; the data directories,
  // as many as it counts, fill the rest of it, and one beyond its size is
  // not there. The section table follows it, inside the file.
  const uint64_t optional = coff + kCoffHeaderSize;
  if (!file.u16(optional, magic)) return false;
  uint64_t countField;
  if (magic == kMagicPe32) {
    countField = kDirectoryCountPe32;
  } else if (magic == kMagicPe32Plus) {
    countField = kDirectoryCountPe32Plus;
  } else {
    return false;
  }
  uint32_t directoryCount;
  if (optionalSize < countField + 4 || !file.u32(optional + countField, directoryCount))
    return false;
  if (directoryCount >= 1 && optionalSize >= countField + 4 + 8 &&
      !file.u32(optional + countField + 4, h.exportRva)) {
    return false;
  }
  h.sectionTable = optional + optionalSize;
  return file.holds(h.sectionTable, uint64_t{h.sectionCount} * kSectionHeaderSize);
}

PeImage parse(const uint8_t* data, size_t size, ParseWork* work) {
  ParseWork unused;
  PeImage result;
  result.kind = ImageKind::NotImage;
  const Bytes file(data, size);
  Headers headers;
  if (!readHeaders(file, headers)) return result;

  // The loader refuses an image whose sections' data runs past the file.
  Image image(file, work ? *work : unused);
  for (uint64_t i = 0; i < headers.sectionCount; ++i) {
    const uint64_t header = headers.sectionTable + i * kSectionHeaderSize;
    uint32_t virtualSize, address, rawSize, rawOffset;
    if (!file.u32(header + 8, virtualSize) || !file.u32(header + 12, address) ||
        !file.u32(header + 16, rawSize) || !file.u32(header + 20, rawOffset)) {
      return result;
    }
    if (rawSize != 0 && !file.holds(rawOffset, rawSize)) return result;
    // What lies past its virtual size is not mapped; a virtual size of zero
    // maps the whole raw size.
    const uint32_t fileBytes = virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
    if (!image.add({address, fileBytes, rawOffset}, virtualSize != 0 ? virtualSize : rawSize))
      return result;
  }

  if (!(headers.characteristics & kFileDll)) {
    result.kind = ImageKind::Program;
    result.machine = headers.machine;
    return result;
  }
  if (headers.exportRva != 0 && !readExportNames(image, headers.exportRva, result.exportNames)) {
    result.exportNames.clear();
    return result;
  }
  result.kind = ImageKind::Dll;
  result.machine = headers.machine;
  return result;
}

}  // namespace

// Nothing here throws: the inspector reports what it cannot read in the
// memory it has (a 32-bit one may not find 256 MiB) as Unreadable.
PeImage ParsePeImage(const uint8_t* data, size_t size, ParseWork* work) {
  try {
    return parse(data, size, work);
  } catch (const std::exception&) {  // only allocations throw
    return PeImage();
  }
}

PeImage ReadPeImage(const std::string& path, uint64_t maxSize) {
  const PeImage unreadable;
  const File file = openForReading(path);
  if (!file) return unreadable;
  const int64_t size = platform::StreamSize(file.get());
  if (size < 0 || static_cast<uint64_t>(size) > maxSize ||
      static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max()) {
    return unreadable;
  }
  const size_t length = static_cast<size_t>(size);
  const std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length ? length : 1]);
  if (!bytes) return unreadable;
  if (std::fread(bytes.get(), 1, length, file.get()) != length) return unreadable;
  // A file that grew since its size was taken is not the file that was sized.
  if (std::fgetc(file.get()) != EOF) return unreadable;
  return ParsePeImage(bytes.get(), length);
}

std::optional<uint16_t> ReadPeMachine(const std::string& path) {
  const File file = openForReading(path);
  if (!file) return std::nullopt;
  const std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[kHeaderBytes]);
  if (!bytes) return std::nullopt;
  const size_t length = std::fread(bytes.get(), 1, kHeaderBytes, file.get());
  Headers headers;
  if (!readHeaders(Bytes(bytes.get(), length), headers)) return std::nullopt;
  return headers.machine;
}

std::string MachineName(uint16_t machine) {
  switch (machine) {
    case kMachineX64: return "x86-64";
    case kMachineX86: return "x86";
    case kMachineArm64: return "ARM64";
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(machine));
  return hex;
}

}  // namespace zorva::inspector
