// Images made in memory for the PE reader's tests and its fuzzer's seeds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/zorva-settings/pe_image.h"

namespace zorva::inspector::images {

// A minimal image: DOS header, PE signature, COFF header, optional header
// with sixteen data directories, one section whose data (at kData in the
// file, RVA kRva) holds the export directory, the address table, the name
// pointers, the ordinals and the names, in that order, and ends the file.
// The header's size, its count of directories and the section can be
// changed; fields that do not fit in a smaller header are left out. Pages
// of uninitialised data (sections with no bytes in the file, one page of
// RVAs each from kRva up) can come before that section, which then follows
// them in RVAs and in the table, its data after the table.
struct ImageRecipe {
  uint16_t machine = kMachineX64;
  bool pe32Plus = true;
  bool dll = true;
  std::vector<std::string> names = {"Alpha", "Beta"};
  int optionalSize = -1;  // the fixed part and sixteen directories
  uint32_t directoryCount = 16;
  bool section = true;
  uint32_t pagesBefore = 0;
};

struct Built {
  static constexpr size_t kCoff = 68;
  static constexpr size_t kOptional = kCoff + 20;
  static constexpr size_t kData = 0x200;
  static constexpr uint32_t kRva = 0x1000;

  std::vector<uint8_t> bytes;
  size_t data = kData;    // where the section's data starts in the file
  uint32_t rva = kRva;    // and in RVAs
  size_t section = 0;     // the section header
  size_t addresses = 0;   // the address table
  size_t pointers = 0;    // the name pointer table
  size_t ordinals = 0;    // the ordinal table
  uint32_t dataSize = 0;  // of the section's data

  void put16(size_t at, uint32_t value) {
    for (int i = 0; i < 2; ++i) bytes[at + i] = static_cast<uint8_t>(value >> 8 * i);
  }
  void put32(size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> 8 * i);
  }
  size_t countField(const ImageRecipe& recipe) const {
    return kOptional + (recipe.pe32Plus ? 108 : 92);
  }
  size_t exportEntry(const ImageRecipe& recipe) const { return countField(recipe) + 4; }
  size_t directory() const { return data; }
};

inline Built Build(const ImageRecipe& recipe = {}) {
  Built b;
  const size_t n = recipe.names.size();
  const size_t optionalSize = recipe.optionalSize >= 0 ? static_cast<size_t>(recipe.optionalSize)
                                                       : (recipe.pe32Plus ? 112 : 96) + 16 * 8;
  const size_t table = Built::kOptional + optionalSize;
  const size_t pages = recipe.section ? recipe.pagesBefore : 0;
  b.section = table + 40 * pages;
  if (pages != 0) b.data = std::max(Built::kData, (b.section + 40 + 0x1FF) & ~size_t{0x1FF});
  b.rva = Built::kRva + 0x1000 * static_cast<uint32_t>(pages);
  b.addresses = b.data + 40;
  b.pointers = b.addresses + 4 * n;
  b.ordinals = b.pointers + 4 * n;
  size_t namesAt = b.ordinals + 2 * n;
  size_t end = namesAt;
  for (const std::string& name : recipe.names) end += name.size() + 1;
  b.dataSize = static_cast<uint32_t>(end - b.data);
  b.bytes.assign(end, 0);
  const auto rva = [&](size_t fileOffset) {
    return static_cast<uint32_t>(fileOffset - b.data + b.rva);
  };

  b.bytes[0] = 'M';
  b.bytes[1] = 'Z';
  b.put32(0x3C, 64);
  b.bytes[64] = 'P';
  b.bytes[65] = 'E';
  b.put16(Built::kCoff, recipe.machine);
  b.put16(Built::kCoff + 2, recipe.section ? static_cast<uint32_t>(pages + 1) : 0);
  b.put16(Built::kCoff + 16, static_cast<uint32_t>(optionalSize));
  b.put16(Built::kCoff + 18, 0x0022 | (recipe.dll ? 0x2000 : 0));
  b.put16(Built::kOptional, recipe.pe32Plus ? 0x20b : 0x10b);
  const auto fits = [&](size_t at, size_t length) {
    return at + length <= Built::kOptional + optionalSize;
  };
  if (fits(b.countField(recipe), 4)) b.put32(b.countField(recipe), recipe.directoryCount);
  if (fits(b.exportEntry(recipe), 8)) {
    b.put32(b.exportEntry(recipe), b.rva);
    b.put32(b.exportEntry(recipe) + 4, b.dataSize);
  }
  for (size_t i = 0; i < pages; ++i) {
    const size_t header = table + 40 * i;
    std::copy_n(".bss", 4, b.bytes.begin() + header);
    b.put32(header + 8, 0x1000);
    b.put32(header + 12, Built::kRva + 0x1000 * static_cast<uint32_t>(i));
  }
  if (recipe.section) {
    std::copy_n(".edata", 6, b.bytes.begin() + b.section);
    b.put32(b.section + 8, b.dataSize);
    b.put32(b.section + 12, b.rva);
    b.put32(b.section + 16, b.dataSize);
    b.put32(b.section + 20, static_cast<uint32_t>(b.data));
  }

  b.put32(b.directory() + 20, static_cast<uint32_t>(n));
  b.put32(b.directory() + 24, static_cast<uint32_t>(n));
  b.put32(b.directory() + 28, rva(b.addresses));
  b.put32(b.directory() + 32, rva(b.pointers));
  b.put32(b.directory() + 36, rva(b.ordinals));
  for (size_t i = 0; i < n; ++i) {
    b.put32(b.addresses + 4 * i, 0x2000 + 16 * static_cast<uint32_t>(i));
    b.put32(b.pointers + 4 * i, rva(namesAt));
    b.put16(b.ordinals + 2 * i, static_cast<uint32_t>(i));
    std::copy(recipe.names[i].begin(), recipe.names[i].end(), b.bytes.begin() + namesAt);
    namesAt += recipe.names[i].size() + 1;
  }
  return b;
}

}  // namespace zorva::inspector::images
