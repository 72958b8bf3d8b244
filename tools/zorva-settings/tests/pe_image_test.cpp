// The PE reader on images made in memory: what it reads from a good one,
// and that a truncated or corrupted one is no image and is read within its
// bounds (the native tests run with AddressSanitizer, and every image is
// passed in a buffer of exactly its size).
#include "tools/zorva-settings/pe_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zorva::inspector {
namespace {

// A minimal image: DOS header, PE signature, COFF header, optional header
// with sixteen data directories, one section whose data (at kData in the
// file, RVA kRva) holds the export directory, the address table, the name
// pointers, the ordinals and the names, in that order, and ends the file.
// The header's size, its count of directories and the section can be
// changed; fields that do not fit in a smaller header are left out.
struct ImageRecipe {
  uint16_t machine = kMachineX64;
  bool pe32Plus = true;
  bool dll = true;
  std::vector<std::string> names = {"Alpha", "Beta"};
  int optionalSize = -1;  // the fixed part and sixteen directories
  uint32_t directoryCount = 16;
  bool section = true;
};

struct Built {
  static constexpr size_t kCoff = 68;
  static constexpr size_t kOptional = kCoff + 20;
  static constexpr size_t kData = 0x200;
  static constexpr uint32_t kRva = 0x1000;

  std::vector<uint8_t> bytes;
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
  size_t directory() const { return kData; }
};

Built Build(const ImageRecipe& recipe = {}) {
  Built b;
  const size_t n = recipe.names.size();
  const size_t optionalSize = recipe.optionalSize >= 0 ? static_cast<size_t>(recipe.optionalSize)
                                                       : (recipe.pe32Plus ? 112 : 96) + 16 * 8;
  b.section = Built::kOptional + optionalSize;
  b.addresses = Built::kData + 40;
  b.pointers = b.addresses + 4 * n;
  b.ordinals = b.pointers + 4 * n;
  size_t namesAt = b.ordinals + 2 * n;
  size_t end = namesAt;
  for (const std::string& name : recipe.names) end += name.size() + 1;
  b.dataSize = static_cast<uint32_t>(end - Built::kData);
  b.bytes.assign(end, 0);
  const auto rva = [](size_t fileOffset) {
    return static_cast<uint32_t>(fileOffset - Built::kData + Built::kRva);
  };

  b.bytes[0] = 'M';
  b.bytes[1] = 'Z';
  b.put32(0x3C, 64);
  b.bytes[64] = 'P';
  b.bytes[65] = 'E';
  b.put16(Built::kCoff, recipe.machine);
  b.put16(Built::kCoff + 2, recipe.section ? 1 : 0);
  b.put16(Built::kCoff + 16, static_cast<uint32_t>(optionalSize));
  b.put16(Built::kCoff + 18, 0x0022 | (recipe.dll ? 0x2000 : 0));
  b.put16(Built::kOptional, recipe.pe32Plus ? 0x20b : 0x10b);
  const auto fits = [&](size_t at, size_t length) {
    return at + length <= Built::kOptional + optionalSize;
  };
  if (fits(b.countField(recipe), 4)) b.put32(b.countField(recipe), recipe.directoryCount);
  if (fits(b.exportEntry(recipe), 8)) {
    b.put32(b.exportEntry(recipe), Built::kRva);
    b.put32(b.exportEntry(recipe) + 4, b.dataSize);
  }
  if (recipe.section) {
    std::copy_n(".edata", 6, b.bytes.begin() + b.section);
    b.put32(b.section + 8, b.dataSize);
    b.put32(b.section + 12, Built::kRva);
    b.put32(b.section + 16, b.dataSize);
    b.put32(b.section + 20, Built::kData);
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

// Parses a copy of exactly `size` bytes, so that a read past them is caught.
PeImage Parse(const std::vector<uint8_t>& bytes, size_t size) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  std::copy_n(bytes.begin(), size, exact.get());
  return ParsePeImage(size ? exact.get() : nullptr, size);
}
PeImage Parse(const Built& b) { return Parse(b.bytes, b.bytes.size()); }

using Names = std::vector<std::string>;

TEST(PeImage, KindMachineAndExportNames) {
  const struct {
    const char* name;
    ImageRecipe recipe;
    ImageKind kind;
    Names names;
  } cases[] = {
      {"PE32+ DLL",
       {kMachineX64, true, true, {"Alpha", "Beta"}},
       ImageKind::Dll,
       {"Alpha", "Beta"}},
      {"PE32 DLL", {kMachineX86, false, true, {"One"}}, ImageKind::Dll, {"One"}},
      {"ARM64 DLL", {kMachineArm64, true, true, {"A"}}, ImageKind::Dll, {"A"}},
      {"DLL without names", {kMachineX64, true, true, {}}, ImageKind::Dll, {}},
      {"program: its exports are not read",
       {kMachineX64, true, false, {"Alpha"}},
       ImageKind::Program,
       {}},
  };
  for (const auto& c : cases) {
    const PeImage image = Parse(Build(c.recipe));
    EXPECT_EQ(image.kind, c.kind) << c.name;
    EXPECT_EQ(image.machine, c.recipe.machine) << c.name;
    EXPECT_EQ(image.exportNames, c.names) << c.name;
  }
}

// The export directory is the first data directory: there when the
// optional header counts one and holds it.
TEST(PeImage, DllWithoutExportDirectory) {
  ImageRecipe noDirectories;
  noDirectories.directoryCount = 0;
  ImageRecipe fixedPartOnly;
  fixedPartOnly.optionalSize = 112;  // counts sixteen but holds none
  ImageRecipe noSection;             // nothing to map, nothing to look up
  noSection.section = false;
  noSection.directoryCount = 0;
  Built noEntry = Build();
  noEntry.put32(noEntry.exportEntry(ImageRecipe()), 0);
  for (const Built& b : {Build(noDirectories), Build(fixedPartOnly), Build(noSection), noEntry}) {
    const PeImage image = Parse(b);
    EXPECT_EQ(image.kind, ImageKind::Dll);
    EXPECT_EQ(image.exportNames, Names{});
  }
}

TEST(PeImage, OptionalHeaderAndSectionTableWithinBounds) {
  const struct {
    const char* name;
    int optionalSize;
    bool pe32Plus;
  } cases[] = {
      {"PE32+ header without its fixed part", 108, true},
      {"PE32 header without its fixed part", 92, false},
      {"header past the end of the file", 0xFFFF, true},
  };
  for (const auto& c : cases) {
    ImageRecipe recipe;
    recipe.dll = false;  // the headers alone decide
    recipe.section = false;
    recipe.directoryCount = 0;
    recipe.pe32Plus = c.pe32Plus;
    recipe.optionalSize = c.optionalSize;
    const PeImage image = Parse(Build(recipe));
    EXPECT_EQ(image.kind, ImageKind::NotImage) << c.name;
    EXPECT_EQ(image.machine, 0) << c.name;
  }
}

TEST(PeImage, EveryTruncationIsNoImage) {
  for (bool dll : {true, false}) {
    ImageRecipe recipe;
    recipe.dll = dll;
    const Built b = Build(recipe);
    for (size_t size = 0; size < b.bytes.size(); ++size) {
      const PeImage image = Parse(b.bytes, size);
      ASSERT_EQ(image.kind, ImageKind::NotImage) << size << " of " << b.bytes.size() << " bytes";
      EXPECT_EQ(image.machine, 0);
      EXPECT_EQ(image.exportNames, Names{});
    }
  }
}

TEST(PeImage, CorruptedFieldsMakeNoImage) {
  const ImageRecipe recipe;
  const Built good = Build(recipe);
  const uint32_t end = Built::kRva + good.dataSize;  // first RVA past the section
  const struct {
    const char* name;
    std::function<void(Built&)> corrupt;
  } cases[] = {
      {"no MZ", [](Built& b) { b.bytes[1] = 'Y'; }},
      {"e_lfanew past the end", [](Built& b) { b.put32(0x3C, 0xFFFFFFFF); }},
      {"signature cut by the end of the file",
       [](Built& b) { b.put32(0x3C, static_cast<uint32_t>(b.bytes.size() - 2)); }},
      {"no PE signature", [](Built& b) { b.bytes[66] = 'X'; }},
      {"unknown optional header magic", [](Built& b) { b.put16(Built::kOptional, 0x107); }},
      {"section table past the end", [](Built& b) { b.put16(Built::kCoff + 2, 0xFFFF); }},
      {"section data past the end", [](Built& b) { b.put32(b.section + 16, b.dataSize + 1); }},
      {"section data offset past the end", [](Built& b) { b.put32(b.section + 20, 0xFFFFFFF0); }},
      {"export directory in no section", [&](Built& b) { b.put32(b.exportEntry(recipe), end); }},
      {"export directory cut by the section's end",
       [&](Built& b) { b.put32(b.exportEntry(recipe), end - 20); }},
      {"export data past the virtual size", [](Built& b) { b.put32(b.section + 8, 48); }},
      {"name count past every bound", [](Built& b) { b.put32(b.directory() + 24, 0xFFFFFFFF); }},
      {"name pointers cut by the section's end",
       [&](Built& b) { b.put32(b.directory() + 32, end - 4); }},
      {"ordinals cut by the section's end",
       [&](Built& b) { b.put32(b.directory() + 36, end - 2); }},
      {"address table past the section", [](Built& b) { b.put32(b.directory() + 20, 0x40000000); }},
      {"name in no section", [&](Built& b) { b.put32(b.pointers + 4, end); }},
      {"name below the section", [](Built& b) { b.put32(b.pointers, 0x10); }},
      {"last name not terminated", [](Built& b) { b.bytes.back() = 'x'; }},
  };
  for (const auto& c : cases) {
    Built b = good;
    c.corrupt(b);
    const PeImage image = Parse(b);
    EXPECT_EQ(image.kind, ImageKind::NotImage) << c.name;
    EXPECT_EQ(image.exportNames, Names{}) << c.name;
  }
}

TEST(PeImage, NamesThatResolveToNothingAreLeftOut) {
  const std::string longName(5000, 'L');
  const struct {
    const char* name;
    Names names;
    std::function<void(Built&)> change;
    Names listed;
  } cases[] = {
      {"ordinal index past the address table",
       {"Alpha", "Beta"},
       [](Built& b) { b.put16(b.ordinals + 2, 2); },
       {"Alpha"}},
      {"address of zero", {"Alpha", "Beta"}, [](Built& b) { b.put32(b.addresses, 0); }, {"Beta"}},
      {"two names, one address",
       {"Alpha", "Beta"},
       [](Built& b) {
         b.put32(b.directory() + 20, 1);
         b.put16(b.ordinals + 2, 0);
       },
       {"Alpha", "Beta"}},
      {"name longer than any looked up", {"Alpha", longName, "Gamma"}, nullptr, {"Alpha", "Gamma"}},
  };
  for (const auto& c : cases) {
    ImageRecipe recipe;
    recipe.names = c.names;
    Built b = Build(recipe);
    if (c.change) c.change(b);
    const PeImage image = Parse(b);
    EXPECT_EQ(image.kind, ImageKind::Dll) << c.name;
    EXPECT_EQ(image.exportNames, c.listed) << c.name;
  }
}

TEST(PeImage, AtMostOneNamePerOrdinalIndex) {
  for (size_t count : {size_t{65536}, size_t{65537}}) {
    ImageRecipe recipe;
    recipe.names.clear();
    for (size_t i = 0; i < count; ++i) recipe.names.push_back("N" + std::to_string(i));
    const PeImage image = Parse(Build(recipe));
    if (count == 65536) {
      EXPECT_EQ(image.kind, ImageKind::Dll);
      EXPECT_EQ(image.exportNames, recipe.names);
    } else {
      EXPECT_EQ(image.kind, ImageKind::NotImage) << count << " names";
    }
  }
}

class PeImageFile : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(path_.c_str()); }

  void Write(const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) {
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
  }

  // In the temporary folder, of a name no other run picks.
  const std::string path_ = (std::filesystem::temp_directory_path() /
                             ("pe_image_test_" + std::to_string(std::random_device{}()) + ".bin"))
                                .string();
};

TEST_F(PeImageFile, ReadsTheWholeFileUpToTheBound) {
  const Built b = Build();
  Write(b.bytes);
  const PeImage read = ReadPeImage(path_);
  EXPECT_EQ(read.kind, ImageKind::Dll);
  EXPECT_EQ(read.exportNames, (Names{"Alpha", "Beta"}));
  EXPECT_EQ(ReadPeImage(path_, b.bytes.size()).kind, ImageKind::Dll);
  EXPECT_EQ(ReadPeImage(path_, b.bytes.size() - 1).kind, ImageKind::Unreadable);
}

TEST_F(PeImageFile, EmptyAndMissingFiles) {
  Write({});
  EXPECT_EQ(ReadPeImage(path_).kind, ImageKind::NotImage);
  EXPECT_EQ(ReadPeMachine(path_), std::nullopt);
  EXPECT_EQ(ReadPeImage("no such file.dll").kind, ImageKind::Unreadable);
  EXPECT_EQ(ReadPeMachine("no such file.exe"), std::nullopt);
}

// A host's machine type comes from its headers alone: the rest of the file
// may be cut short or larger than any image the inspector reads whole.
TEST_F(PeImageFile, MachineFromTheHeadersAlone) {
  ImageRecipe recipe;
  recipe.dll = false;
  recipe.machine = kMachineX86;
  recipe.pe32Plus = false;
  std::vector<uint8_t> headers = Build(recipe).bytes;
  headers.resize(Built::kData);
  Write(headers);
  EXPECT_EQ(ReadPeImage(path_).kind, ImageKind::NotImage);
  EXPECT_EQ(ReadPeMachine(path_), kMachineX86);

  headers[1] = 'Y';
  Write(headers);
  EXPECT_EQ(ReadPeMachine(path_), std::nullopt);
}

TEST(PeImage, MachineNames) {
  EXPECT_EQ(MachineName(0x8664), "x86-64");
  EXPECT_EQ(MachineName(0x14c), "x86");
  EXPECT_EQ(MachineName(0xAA64), "ARM64");
  EXPECT_EQ(MachineName(0x1C4), "0x01C4");
}

}  // namespace
}  // namespace zorva::inspector
