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

#include "settings/tests/failing_alloc.h"
#include "tools/zorva-settings/tests/image_builder.h"

namespace zorva::inspector {
namespace {

using images::Build;
using images::Built;
using images::ImageRecipe;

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
  const uint32_t end = good.rva + good.dataSize;  // first RVA past the section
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

// The loader maps sections in ascending RVAs, each ending where the next
// may start.
TEST(PeImage, SectionsInAscendingUnsharedRvas) {
  ImageRecipe recipe;
  recipe.pagesBefore = 1;
  const size_t page = Build(recipe).section - 40;  // its header
  const struct {
    const char* name;
    std::function<void(Built&)> change;
    ImageKind kind;
  } cases[] = {
      {"each ending where the next starts", nullptr, ImageKind::Dll},
      {"one above the next", [&](Built& b) { b.put32(page + 12, b.rva + 0x1000); },
       ImageKind::NotImage},
      {"one reaching into the next", [&](Built& b) { b.put32(page + 8, 0x1001); },
       ImageKind::NotImage},
  };
  for (const auto& c : cases) {
    Built b = Build(recipe);
    if (c.change) c.change(b);
    const PeImage image = Parse(b);
    EXPECT_EQ(image.kind, c.kind) << c.name;
    const Names listed = c.kind == ImageKind::Dll ? Names{"Alpha", "Beta"} : Names{};
    EXPECT_EQ(image.exportNames, listed) << c.name;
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

// Whatever a file's counts and offsets say, a parse does work in proportion
// to its size: a crafted DLL of a few MiB costs no more than reading it a
// few times over.
TEST(PeImage, WorkBoundedByTheFileSize) {
  const std::string longName(5000, 'L');
  const struct {
    const char* name;
    uint32_t pagesBefore;
    bool aliased;  // every name pointer leads to the first name
    ImageKind kind;
  } cases[] = {
      // Each name's RVA is placed among as many sections as a file counts.
      {"names after 65,534 other sections", 65534, false, ImageKind::Dll},
      // Names longer than the file itself can only alias each other.
      {"every name the same long one", 0, true, ImageKind::NotImage},
  };
  for (const auto& c : cases) {
    ImageRecipe recipe;
    recipe.pagesBefore = c.pagesBefore;
    recipe.names.clear();
    for (size_t i = 0; i < 65536; ++i)
      recipe.names.push_back(c.aliased && i == 0 ? longName : "N" + std::to_string(i));
    Built b = Build(recipe);
    if (c.aliased) {
      for (size_t i = 1; i < 65536; ++i) b.put32(b.pointers + 4 * i, b.rva + 40 + 10 * 65536);
    }
    ParseWork work;
    const PeImage image = ParsePeImage(b.bytes.data(), b.bytes.size(), &work);
    EXPECT_EQ(image.kind, c.kind) << c.name;
    if (c.kind == ImageKind::Dll) {
      EXPECT_EQ(image.exportNames, recipe.names) << c.name;
    }
    EXPECT_LE(work.sectionsExamined, b.bytes.size()) << c.name;
    EXPECT_LE(work.nameBytesScanned, 2 * b.bytes.size()) << c.name;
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

// Runs `read` with the first 0, 1, 2... allocations allowed, until none
// fails: `whole` must hold of its answer then, `nothing` of each before.
template <typename Read, typename Whole, typename Nothing>
void WithEachAllocationFailing(const Read& read, const Whole& whole, const Nothing& nothing) {
  for (long allowed = 0;; ++allowed) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
    std::optional<decltype(read())> answer;
    bool threw = false;
    zorva::testing::FailAllocationsAfter(allowed);
    try {
      answer.emplace(read());
    } catch (...) {
      threw = true;
    }
    const bool failed = zorva::testing::StopFailingAllocations();
    ASSERT_FALSE(threw);
    if (!failed) {
      EXPECT_TRUE(whole(*answer));
      return;
    }
    EXPECT_TRUE(nothing(*answer));
  }
}

// Whichever allocation fails (a 32-bit inspector may find no room for a
// large DLL), reading throws nothing: an image it cannot hold is
// Unreadable, headers it cannot hold give no machine type.
TEST_F(PeImageFile, FailedAllocationsMakeItUnreadable) {
  Write(Build().bytes);
  WithEachAllocationFailing(
      [&] { return ReadPeImage(path_); },
      [](const PeImage& image) {
        return image.kind == ImageKind::Dll && image.exportNames == Names{"Alpha", "Beta"};
      },
      [](const PeImage& image) {
        return image.kind == ImageKind::Unreadable && image.exportNames.empty();
      });
  using Machine = std::optional<uint16_t>;
  WithEachAllocationFailing([&] { return ReadPeMachine(path_); },
                            [](const Machine& machine) { return machine == kMachineX64; },
                            [](const Machine& machine) { return machine == std::nullopt; });
}

TEST(PeImage, MachineNames) {
  EXPECT_EQ(MachineName(0x8664), "x86-64");
  EXPECT_EQ(MachineName(0x14c), "x86");
  EXPECT_EQ(MachineName(0xAA64), "ARM64");
  EXPECT_EQ(MachineName(0x1C4), "0x01C4");
}

}  // namespace
}  // namespace zorva::inspector
