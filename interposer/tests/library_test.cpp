// The two library records: the texts, codes and entry lists the libraries,
// the inspector and the tests take from them.
#include "interposer/library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d11/description.h"
#include "d3d9/description.h"

namespace zorva {
namespace {

using d3d11::kTrevan11;
using d3d9::kTrevan9;

std::vector<std::string> Names(const LibraryDescription& library, bool cloud) {
  std::vector<std::string> names;
  for (size_t i = 0; i < library.entryCount; ++i) {
    const char* name = cloud ? library.entries[i].cloudName : library.entries[i].name;
    names.push_back(name ? name : "(system)");
  }
  return names;
}

TEST(LibraryDescription, FactsOfEachLibrary) {
  const struct {
    const LibraryDescription& library;
    const char *name, *system, *key, *pattern, *missingLibrary, *missingEntry;
    uint32_t exitCode;
  } cases[] = {
      {kTrevan11, "Trevan11", "d3d11.dll", "Cloud/Vessor/D3D11", "ZorvaD3D11_%05d.log",
       "Missing D3D11", "Missing D3D11 entry point", 2},
      {kTrevan9, "Trevan9", "d3d9.dll", "Cloud/Vessor/D3D9", "ZorvaD3D9_%05d.log", "Missing D3D9",
       "Missing D3D9 entry point", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.library.name, c.name);
    EXPECT_STREQ(c.library.systemLibrary, c.system);
    EXPECT_STREQ(c.library.cloudPathKey, c.key);
    EXPECT_STREQ(c.library.logNamePattern, c.pattern);
    EXPECT_STREQ(c.library.missingLibraryCaption, c.missingLibrary);
    EXPECT_STREQ(c.library.missingEntryCaption, c.missingEntry);
    EXPECT_EQ(c.library.cloudFailureExitCode, c.exitCode);
  }
}

TEST(LibraryDescription, EntriesInSlotOrder) {
  EXPECT_EQ(Names(kTrevan11, false),
            (std::vector<std::string>{"D3D11CreateDevice", "D3D11CreateDeviceAndSwapChain",
                                      "D3D11CoreCreateLayeredDevice",
                                      "D3D11CoreGetLayeredDeviceSize", "D3D11CoreRegisterLayers"}));
  EXPECT_EQ(Names(kTrevan11, true), (std::vector<std::string>{"CloudD3D11CreateDevice",
                                                              "CloudD3D11CreateDeviceAndSwapChain",
                                                              "(system)", "(system)", "(system)"}));
  const std::vector<std::string> d3d9 = {"Direct3DCreate9",
                                         "Direct3DCreate9Ex",
                                         "DebugSetMute",
                                         "Direct3DShaderValidatorCreate9",
                                         "D3DPERF_BeginEvent",
                                         "D3DPERF_EndEvent",
                                         "D3DPERF_GetStatus",
                                         "D3DPERF_SetOptions",
                                         "D3DPERF_QueryRepeatFrame",
                                         "D3DPERF_SetMarker",
                                         "D3DPERF_SetRegion"};
  EXPECT_EQ(Names(kTrevan9, false), d3d9);
  std::vector<std::string> cloud9;
  for (const std::string& name : d3d9) cloud9.push_back("Cloud" + name);
  EXPECT_EQ(Names(kTrevan9, true), cloud9);
}

TEST(LibraryDescription, BackendOfEachMode) {
  const struct {
    int32_t mode;
    Backend d3d11, d3d9;
  } cases[] = {
      {System, Backend::System, Backend::System},
      {Logging, Backend::Logging, Backend::Logging},
      {Cloud, Backend::CloudLibrary, Backend::CloudLibrary},
      {Local, Backend::CloudLibrary, Backend::System},
      {Zorva, Backend::None, Backend::None},
      {5, Backend::None, Backend::None},
      {-1, Backend::None, Backend::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(kTrevan11.backendFor(static_cast<RuntimeMode>(c.mode)), c.d3d11);
    EXPECT_EQ(kTrevan9.backendFor(static_cast<RuntimeMode>(c.mode)), c.d3d9);
  }
}

TEST(LibraryDescription, EachLoadsTheCloudLibraryOfItsOwnKey) {
  Settings settings{HostFacts{}};
  settings.d3d11Path = "a11.dll";
  settings.d3d9Path = "a9.dll";
  EXPECT_EQ(kTrevan11.cloudLibraryPath(settings), "a11.dll");
  EXPECT_EQ(kTrevan9.cloudLibraryPath(settings), "a9.dll");
}

}  // namespace
}  // namespace zorva
