// zorva-log's reading of a Direct3D 9 call log: the probe device and the
// game's, frames ended by presents (never by EndScene), draws per frame,
// resets and lost devices; and a log of DllMain lines only as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/zorva-log/log_summary.h"
#include "tools/zorva-log/render.h"

namespace zorva::logview {
namespace {

// Ends every line with CR LF, the last one too, so that the text reads as a whole log; a last line
// without its end would count as a problem and change the ending.
std::string Log(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Two pointers that differ, since a present is credited to the device whose pointer its line
// names. No line of the game's log presents on the probe's, so that device must end with 0
// presents.
const char* const kProbe = "00000000001A0010";
const char* const kGame = "00000000001B0020";

std::string Device(const char* pointer) {
  return std::string(
             "IDirect3D9::CreateDevice(0, HAL, 0000000000010020, "
             "HARDWARE_VERTEXPROCESSING, Present{64x64, 1 buffers, X8R8G8B8 DISCARD, "
             "windowed, interval IMMEDIATE, depth none, 0 samples, Flags=0x0}) -> ") +
         pointer;
}

std::string Present(const char* device) {
  return std::string("IDirect3DDevice9::Present(") + device + ")";
}

const std::vector<std::string> kGameLog = {
    "DllMain: ProcessAttach",
    "Direct3DCreate9(32)",
    Device(kProbe),
    Device(kGame),
    "IDirect3DDevice9::BeginScene()",
    "IDirect3DDevice9::DrawPrimitive(TRIANGLELIST, 0, 1)",
    "IDirect3DDevice9::EndScene()",
    "IDirect3DDevice9::BeginScene()",
    "IDirect3DDevice9::DrawIndexedPrimitive(TRIANGLELIST, 0, 0, 3, 0, 1)",
    "IDirect3DDevice9::DrawPrimitiveUP(TRIANGLELIST, 1, 20)",
    "IDirect3DDevice9::EndScene()",
    Present(kGame),
    "IDirect3DDevice9::TestCooperativeLevel() = 0x88760868 D3DERR_DEVICELOST",
    "IDirect3DDevice9::Present(00000000001B0020) = 0x88760868 D3DERR_DEVICELOST",
    "IDirect3DDevice9::TestCooperativeLevel() = 0x88760869 D3DERR_DEVICENOTRESET",
    "IDirect3DDevice9::Reset(Present{64x64, 1 buffers, X8R8G8B8 DISCARD, windowed, interval "
    "IMMEDIATE, depth none, 0 samples, Flags=0x0}) = 0x8876086C D3DERR_INVALIDCALL",
    "IDirect3DDevice9::Reset(Present{64x64, 1 buffers, X8R8G8B8 DISCARD, windowed, interval "
    "IMMEDIATE, depth none, 0 samples, Flags=0x0})",
    "IDirect3DDevice9::TestCooperativeLevel() = 0x00000000 D3D_OK",
    "IDirect3DDevice9::DrawPrimitive(POINTLIST, 0, 1)",
    "IDirect3DSwapChain9::Present(0x0)",
    "IDirect3DDevice9Ex::PresentEx(00000000001B0020, 0x0)",
    "D3DPERF_SetMarker(0x00000000, \"x\")",
    "DllMain: ProcessDetach",
};

TEST(D3D9Summary, DevicesFramesResetsAndLostStates) {
  Summary s;
  std::string error;
  ASSERT_TRUE(SummarizeText(Log(kGameLog), s, error)) << error;
  const D3D9Summary& d = s.d3d9;
  ASSERT_TRUE(d.any());
  ASSERT_EQ(d.devices.size(), 2u);
  EXPECT_EQ(d.devices[0].pointer, kProbe);
  EXPECT_EQ(d.devices[0].presents, 0u);
  EXPECT_EQ(d.devices[1].pointer, kGame);
  EXPECT_EQ(d.devices[1].line, 4u);
  // The failed present is no frame; PresentEx is one.
  EXPECT_EQ(d.devices[1].presents, 2u);
  // This present names no device, so it is counted apart from the devices' own presents, though it
  // still ends a frame: 2 + 1 gives the three frames below.
  EXPECT_EQ(d.swapChainPresents, 1u);
  // Failed calls count among the resets: one of the two failed, and its result text is the key in
  // failedResets.
  EXPECT_EQ(d.resets, 2u);
  EXPECT_EQ(d.failedResets.at("0x8876086C D3DERR_INVALIDCALL"), 1u);
  // The keys are the results of TestCooperativeLevel: lost, not reset, and D3D_OK. The failed
  // Present bears the same lost text but adds nothing here, so that state stays at 1.
  EXPECT_EQ(d.deviceStates.size(), 3u);
  EXPECT_EQ(d.deviceStates.at("0x88760868 D3DERR_DEVICELOST"), 1u);
  EXPECT_EQ(d.scenes, 2u);
  EXPECT_EQ(d.markers, 1u);
  // Frames end at presents, never at EndScene: three frames, the draws of
  // both scenes in the first, the swap chain's present ending the second.
  EXPECT_EQ(s.frames(), 3u);
  // Three draws of different methods come before the first present, one point list before the swap
  // chain's, and none before PresentEx. The failed present between them closes no frame, or a
  // fourth entry would appear.
  EXPECT_EQ(s.drawsPerFrame, (std::vector<uint32_t>{3, 1, 0}));
  EXPECT_EQ(s.draws, 4u);
  EXPECT_EQ(s.deviceTotal(), 2u);
  // Failed presents and resets are results the log reports properly, so they do not count as lines
  // that look wrong.
  EXPECT_EQ(s.problems, 0u) << s.firstProblem.text << ": " << s.firstProblem.reason;

  LogResult result;
  // The name alone would mark this log as one without frames; the summary's Direct3D 9 calls
  // overrule it, which the text and JSON checks below depend on.
  result.file = "ZorvaD3D9_00042.log";
  result.ok = true;
  result.summary = s;
  const std::string text = RenderText({result});
  EXPECT_NE(text.find("D3D9 devices:       2 devices made: #1 00000000001A0010 (line 3) "
                      "presented nothing; #2 00000000001B0020 (line 4) presented 2 frames"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("D3D9 resets:        2, 1 failed (0x8876086C D3DERR_INVALIDCALL: 1)"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("not recorded"), std::string::npos) << text;
  const std::string json = RenderJson({result});
  EXPECT_NE(json.find("\"recordsFrames\": true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"direct3d9\""), std::string::npos) << json;
}

// A Direct3D 9 log of the library's own events reads as it always has.
TEST(D3D9Summary, DllMainOnlyAsBefore) {
  Summary s;
  std::string error;
  ASSERT_TRUE(SummarizeText(
      Log({"DllMain: ProcessAttach", "DllMain: ThreadAttach", "DllMain: ProcessDetach"}), s,
      error));
  EXPECT_FALSE(s.d3d9.any());
  LogResult result;
  result.file = "ZorvaD3D9_00042.log";
  result.ok = true;
  result.summary = s;
  const std::string text = RenderText({result});
  // The same file name as above but no Direct3D 9 call, so the text says that frames were not
  // recorded instead of giving 0, which would read as a game that drew nothing.
  EXPECT_NE(text.find("Frames:             not recorded"), std::string::npos) << text;
  EXPECT_EQ(text.find("D3D9 devices"), std::string::npos) << text;
  EXPECT_EQ(RenderJson({result}).find("direct3d9"), std::string::npos);
}

}  // namespace
}  // namespace zorva::logview
