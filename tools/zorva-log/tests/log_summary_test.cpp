// The log's lines by their form, and the summary of small logs.
#include "tools/zorva-log/log_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "d3d11/entries.h"
#include "tools/zorva-log/render.h"

namespace zorva::logview {
namespace {

using Form = LogLine::Form;

TEST(ParseLine, TellsTheFormsApartWhateverTheArguments) {
  const struct {
    const char* line;
    Form form;
    const char* name;
    const char* args;
    bool hasResult, nullResult;
  } cases[] = {
      {"DllMain: ProcessAttach", Form::DllMain, "ProcessAttach", "", false, false},
      {"DllMain: ThreadDetach", Form::DllMain, "ThreadDetach", "", false, false},
      {"DllMain: ProcessAttached", Form::Unparsed, "", "", false, false},
      {"DllMain:ProcessAttach", Form::Unparsed, "", "", false, false},
      {"D3D11CreateDevice()", Form::Entry, "D3D11CreateDevice", "", false, false},
      {"CoreRegisterLayers()", Form::Entry, "CoreRegisterLayers", "", false, false},
      {"IDXGISwapChain::Present()", Form::Method, "IDXGISwapChain::Present", "", false, false},
      {"ID3D11DeviceContext::Draw(3, 0)", Form::Method, "ID3D11DeviceContext::Draw", "3, 0", false,
       false},
      {"ID3D11Device::CreateTexture2D(Tex2D{64x64x[1], 1 mips, R8G8B8A8_UNORM DEFAULT Bind=0x008 "
       "CPU=0 Misc=0x00000}, 0000000000000000) -> 00000000010A1EA0",
       Form::Method, "ID3D11Device::CreateTexture2D",
       "Tex2D{64x64x[1], 1 mips, R8G8B8A8_UNORM DEFAULT Bind=0x008 CPU=0 Misc=0x00000}, "
       "0000000000000000",
       true, false},
      {"ID3D11Device::CreateRenderTargetView(00000000010A08D0, NULL) -> 0000000000000000",
       Form::Method, "ID3D11Device::CreateRenderTargetView", "00000000010A08D0, NULL", true, true},
      // 32-bit pointers, a later interface, arguments never seen before.
      {"ID3D11Device3::CreateDeferredContext3(0) -> 0A1B2C3D", Form::Method,
       "ID3D11Device3::CreateDeferredContext3", "0", true, false},
      {"IDXGIFactory2::CreateSwapChainForHwnd(01, (weird) [args] -> x) -> 00AB", Form::Method,
       "IDXGIFactory2::CreateSwapChainForHwnd", "01, (weird) [args] -> x", true, false},
      // Not a pointer after the arrow: the arrow is part of nothing.
      {"ID3D11Device::CreateBuffer() -> G00", Form::Unparsed, "", "", false, false},
      {"ID3D11Device::CreateBuffer() -> ", Form::Unparsed, "", "", false, false},
      {"ID3D11Device::CreateBuffer() -> 00000000000000000", Form::Unparsed, "", "", false, false},
      {"D3D11CreateDevice() -> 0000000000000000", Form::Unparsed, "", "", false, false},
      {"ID3D11Device::CreateBuffer(", Form::Unparsed, "", "", false, false},
      {"ID3D11Device::(x)", Form::Unparsed, "", "", false, false},
      {"::Present()", Form::Unparsed, "", "", false, false},
      {"ID3D11Device:CreateBuffer()", Form::Unparsed, "", "", false, false},
      {"Present ()", Form::Unparsed, "", "", false, false},
      {"", Form::Unparsed, "", "", false, false},
      {"\x89PNG", Form::Unparsed, "", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const LogLine line = ParseLine(c.line);
    EXPECT_EQ(line.form, c.form);
    EXPECT_EQ(line.name, c.name);
    EXPECT_EQ(line.args, c.args);
    EXPECT_EQ(line.hasResult, c.hasResult);
    EXPECT_EQ(line.nullResult, c.nullResult);
  }
  const LogLine method = ParseLine("IDXGISwapChain1::Present1(0, 0)");
  EXPECT_EQ(method.iface, "IDXGISwapChain1");
  EXPECT_EQ(method.method, "Present1");
}

TEST(Percentile, NearestRank) {
  const struct {
    std::vector<uint32_t> sorted;
    unsigned p;
    uint32_t expected;
  } cases[] = {
      {{7}, 50, 7},          {{7}, 99, 7},          {{1, 2}, 50, 1},        {{1, 2, 3}, 50, 2},
      {{1, 2, 3, 4}, 50, 2}, {{1, 2, 3, 4}, 99, 4}, {{1, 2, 3, 4}, 100, 4}, {{1, 2, 3, 4}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sorted.size() << " values, p" << c.p);
    EXPECT_EQ(Percentile(c.sorted, c.p), c.expected);
  }
  // 100 frames of 0..99 draws: the 99th is 98, the median 49.
  std::vector<uint32_t> hundred;
  for (uint32_t i = 0; i < 100; ++i) hundred.push_back(i);
  EXPECT_EQ(Percentile(hundred, 99), 98u);
  EXPECT_EQ(Percentile(hundred, 50), 49u);
}

// The lines of a log with CR LF ends, the last one too unless `cut`.
std::string Log(const std::vector<std::string>& lines, bool cut = false) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (!cut || i + 1 < lines.size()) text += "\r\n";
  }
  return text;
}

const std::string kAttach = "DllMain: ProcessAttach";
const std::string kDetach = "DllMain: ProcessDetach";
const std::string kDraw = "ID3D11DeviceContext::Draw(3, 0)";
const std::string kPresent = "IDXGISwapChain::Present()";

TEST(Summary, EndingsFramesAndWrongLines) {
  const struct {
    const char* name;
    std::string text;
    Ending ending;
    uint64_t lines;
    std::vector<uint32_t> drawsPerFrame;
    uint64_t drawsAfter, problems, firstLine, lastLine;
    const char* firstReason;
  } cases[] = {
      {"attach and detach", Log({kAttach, kDetach}), Ending::Normal, 2, {}, 0, 0, 0, 0, ""},
      {"LF line ends", kAttach + "\n" + kDetach + "\n", Ending::Normal, 2, {}, 0, 0, 0, 0, ""},
      {"attach only", Log({kAttach}), Ending::NoDetachLine, 1, {}, 0, 0, 0, 0, ""},
      {"attach cut short",
       "DllMain: Proc",
       Ending::NoLineEnd,
       1,
       {},
       0,
       1,
       1,
       1,
       "cut off: no line end"},
      {"detach without its line end",
       Log({kAttach, kDetach}, true),
       Ending::NoLineEnd,
       2,
       {},
       0,
       1,
       2,
       2,
       "cut off: no line end"},
      {"cut in the middle of a line",
       Log({kAttach, kDraw, "ID3D11DeviceContext::Dr"}, true),
       Ending::NoLineEnd,
       3,
       {},
       1,
       1,
       3,
       3,
       "cut off: no line end"},
      {"a line after the detach line",
       Log({kAttach, kDetach, kDraw}),
       Ending::DetachNotLast,
       3,
       {},
       1,
       1,
       3,
       3,
       "after the detach line"},
      {"frames",
       Log({kAttach, kDraw, kPresent, kPresent, kDraw, kDraw, kDraw, kPresent, kDraw, kDetach}),
       Ending::Normal,
       10,
       {1, 0, 3},
       1,
       0,
       0,
       0,
       ""},
      {"Present1 and other draws count",
       Log({kAttach, "ID3D11DeviceContext::DrawIndexed(6, 0, 0)",
            "ID3D11DeviceContext1::DrawInstanced(3, 2, 0, 0)", "IDXGISwapChain1::Present1(1, 0)",
            kDetach}),
       Ending::Normal,
       5,
       {2},
       0,
       0,
       0,
       0,
       ""},
      {"wrong lines, first and last",
       Log({kAttach, "garbage", kDraw, "ID3D11Device::CreateTexture2D(NULL, 00) -> 00000000", "",
            kAttach, kDetach}),
       Ending::Normal,
       7,
       {},
       1,
       4,
       2,
       6,
       "not a line the tracers write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Summary s;
    std::string error;
    ASSERT_TRUE(SummarizeText(c.text, s, error)) << error;
    EXPECT_EQ(s.ending, c.ending);
    EXPECT_EQ(s.lines, c.lines);
    EXPECT_EQ(s.bytes, c.text.size());
    EXPECT_EQ(s.drawsPerFrame, c.drawsPerFrame);
    EXPECT_EQ(s.drawsAfterLastPresent, c.drawsAfter);
    EXPECT_EQ(s.problems, c.problems);
    if (c.problems) {
      EXPECT_EQ(s.firstProblem.line, c.firstLine);
      EXPECT_EQ(s.lastProblem.line, c.lastLine);
      EXPECT_EQ(s.firstProblem.reason, c.firstReason);
    }
  }
}

// What a kill leaves of the mapped writer's log: its lines, then the NULs of
// the chunk's rest; a line whose copy was cut short (its start, or nothing,
// then NULs where the rest was to go) is torn, not a line, and the lines
// after it count as they are. In pieces of any size, the same.
TEST(Summary, NulTailsAndTornLines) {
  const std::string nuls(7, '\0');
  const std::string one(1, '\0');
  const struct {
    const char* name;
    std::string text;
    Ending ending;
    uint64_t lines, torn, tail, draws, problems;
  } cases[] = {
      {"a NUL tail", Log({kAttach, kDraw}) + nuls, Ending::NulTail, 2, 0, 7, 1, 0},
      {"a NUL tail after the detach line", Log({kAttach, kDetach}) + one, Ending::NulTail, 2, 0, 1,
       0, 0},
      {"a torn line at the end", Log({kAttach, kDraw}) + "ID3D11DeviceCon" + nuls, Ending::NulTail,
       2, 1, 7, 1, 0},
      {"a torn line in the middle",
       Log({kAttach}) + "ID3D11Devi" + nuls + Log({kDraw, kPresent, kDetach}), Ending::Normal, 4, 1,
       0, 1, 0},
      {"a line with no byte in the middle", Log({kAttach, kDraw}) + nuls + Log({kDraw, kDetach}),
       Ending::Normal, 4, 1, 0, 2, 0},
      {"two torn lines and a tail",
       Log({kAttach}) + "ID3" + one + Log({kDraw}) + "IDXGI" + nuls + Log({kDraw}) + "ID" + nuls,
       Ending::NulTail, 3, 3, 7, 2, 0},
      {"a torn attach line", "DllMain: Proc" + nuls + Log({kDraw, kDetach}), Ending::Normal, 2, 1,
       0, 1, 0},
      {"no NUL", Log({kAttach, kDraw, kDetach}), Ending::Normal, 3, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t piece : {c.text.size(), size_t{1}, size_t{3}}) {
      SCOPED_TRACE(piece);
      LogReader reader;
      for (size_t at = 0; at < c.text.size(); at += piece) {
        reader.Feed(c.text.data() + at, std::min(piece, c.text.size() - at));
      }
      std::string error;
      ASSERT_TRUE(reader.Finish(error)) << error;
      const Summary& s = reader.summary();
      EXPECT_EQ(s.ending, c.ending);
      EXPECT_EQ(s.lines, c.lines);
      EXPECT_EQ(s.tornLines, c.torn);
      EXPECT_EQ(s.nulTail, c.tail);
      EXPECT_EQ(s.bytes, c.text.size());
      EXPECT_EQ(s.draws, c.draws);
      EXPECT_EQ(s.problems, c.problems);
    }
  }
  // Nothing but NULs, or a start and then NULs: no log to sum up.
  for (const std::string& text : {std::string(16, '\0'), "DllMain: Pro" + nuls}) {
    Summary s;
    std::string error;
    EXPECT_FALSE(SummarizeText(text, s, error));
    EXPECT_NE(error.find("ended by a kill or a crash"), std::string::npos) << error;
  }
}

// However the bytes arrive, the summary is the same: a line split across
// reads, a CR in one read and its LF in the next.
TEST(Summary, TheSameInPiecesOfAnySize) {
  const std::string text = Log({kAttach, kDraw, kPresent, "garbage",
                                "ID3D11Device::CreateTexture2D(Tex2D{4x4x[1], 1 mips, "
                                "BC1_UNORM DEFAULT Bind=0x008 CPU=0 Misc=0x00000}, 00) -> 01",
                                kDraw, kDetach});
  Summary whole;
  std::string error;
  ASSERT_TRUE(SummarizeText(text, whole, error));
  for (size_t piece = 1; piece <= 7; ++piece) {
    SCOPED_TRACE(piece);
    LogReader reader;
    for (size_t at = 0; at < text.size(); at += piece) {
      reader.Feed(text.data() + at, std::min(piece, text.size() - at));
    }
    ASSERT_TRUE(reader.Finish(error));
    const Summary& s = reader.summary();
    EXPECT_EQ(s.lines, whole.lines);
    EXPECT_EQ(s.bytes, whole.bytes);
    EXPECT_EQ(s.ending, Ending::Normal);
    EXPECT_EQ(s.drawsPerFrame, whole.drawsPerFrame);
    EXPECT_EQ(s.resources, whole.resources);
    EXPECT_EQ(s.problems, 1u);
    EXPECT_EQ(s.firstProblem.line, 4u);
    EXPECT_EQ(s.firstProblem.text, "garbage");
  }
}

TEST(Summary, ResourcesByKindFormatAndSize) {
  const struct {
    const char* line;
    ResourceKey key;  // kind empty: no resource
  } cases[] = {
      {"ID3D11Device::CreateBuffer()", {"Buffer", "-", "-"}},
      {"ID3D11Device::CreateBuffer(Buf{256 bytes DEFAULT}, 00) -> 01", {"Buffer", "-", "-"}},
      {"ID3D11Device::CreateTexture2D(Tex2D{64x64x[1], 1 mips, R8G8B8A8_UNORM DEFAULT "
       "Bind=0x008 CPU=0 Misc=0x00000}, 0000000000000000) -> 00000000010A1EA0",
       {"Texture2D", "R8G8B8A8_UNORM", "64x64x[1]"}},
      {"ID3D11Device::CreateTexture2D(Tex2D{8x8x[6], 0 mips, <INVALID> DEFAULT Bind=0x008 CPU=0 "
       "Misc=0x00004}, 00) -> 01",
       {"Texture2D", "<INVALID>", "8x8x[6]"}},
      {"ID3D11Device::CreateTexture2D(NULL, 00) -> 01", {"Texture2D", "-", "-"}},
      {"ID3D11Device3::CreateTexture2D1(Tex2D{2x2x[1], 1 mips, R16_FLOAT DEFAULT}, 00) -> 01",
       {"Texture2D", "R16_FLOAT", "2x2x[1]"}},
      // The lines still to come: their texts are guesses, and still read.
      {"ID3D11Device::CreateTexture1D(Tex1D{256x[1], 1 mips, R32_FLOAT DEFAULT Bind=0x008}, 00) "
       "-> 01",
       {"Texture1D", "R32_FLOAT", "256x[1]"}},
      {"ID3D11Device::CreateTexture3D(Tex3D{16x16x16, 1 mips, R8_UNORM DEFAULT}, 00) -> 01",
       {"Texture3D", "R8_UNORM", "16x16x16"}},
      {"ID3D11Device::CreateTexture3D(Tex3D{16x16x16 R8_UNORM}, 00) -> 01",
       {"Texture3D", "?", "16x16x16 R8_UNORM"}},
      {"ID3D11Device::CreateShaderResourceView(01, SRV_TEX2D{R8G8B8A8_UNORM 1 mips @0}) -> 02",
       {"ShaderResourceView", "R8G8B8A8_UNORM", "-"}},
      {"ID3D11Device::CreateRenderTargetView(01, NULL) -> 02", {"RenderTargetView", "-", "-"}},
      {"ID3D11Device::CreateDepthStencilView(01, DSV_TEX2D{D24_UNORM_S8_UINT mip=0}) -> 02",
       {"DepthStencilView", "D24_UNORM_S8_UINT", "-"}},
      {"ID3D11Device::CreateUnorderedAccessView(01, UAV_BUFFER{R32_UINT 4 elems @0}) -> 02",
       {"UnorderedAccessView", "R32_UINT", "-"}},
      {"ID3D11Device::CreateSamplerState(01) -> 02", {}},
      {"ID3D11Device::CreateDeferredContext(0) -> 02", {}},
      // A creation without its object is a failure, not a resource.
      {"ID3D11Device::CreateTexture2D(NULL, 00) -> 00000000", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Summary s;
    std::string error;
    ASSERT_TRUE(SummarizeText(Log({kAttach, c.line, kDetach}), s, error));
    if (c.key.kind.empty()) {
      EXPECT_TRUE(s.resources.empty());
      continue;
    }
    ASSERT_EQ(s.resources.size(), 1u);
    EXPECT_EQ(s.resources.begin()->first.kind, c.key.kind);
    EXPECT_EQ(s.resources.begin()->first.format, c.key.format);
    EXPECT_EQ(s.resources.begin()->first.size, c.key.size);
    EXPECT_EQ(s.resources.begin()->second, 1u);
  }
}

TEST(Summary, CreationsAndCalls) {
  Summary s;
  std::string error;
  ASSERT_TRUE(SummarizeText(
      Log({kAttach, "DllMain: ThreadAttach", "D3D11CreateDeviceAndSwapChain()",
           "CoreRegisterLayers()", "D3D11CreateDevice()", "IDXGIFactory::CreateSwapChain()",
           "IDXGIFactory2::CreateSwapChainForHwnd(01, 02) -> 03",
           "IDXGIFactory2::CreateSwapChainForComposition(01, 02) -> 0000000000000000",
           "ID3D11Device::CreateDeferredContext(0) -> 04", "ID3D11DeviceContext::Dispatch(1, 1, 1)",
           "ID3D11DeviceContext::DispatchIndirect(05, 0)",
           "ID3D11DeviceContext::ExecuteCommandList(06, 0)",
           // Direct3D 10's and 11-on-12's ways in make devices too; a device
           // wrapped for WinRT is no new one.
           "D3D11CoreCreateDevice()", "D3D11On12CreateDevice()",
           "CreateDirect3D11DeviceFromDXGIDevice()", "DllMain: ThreadDetach", kDetach}),
      s, error));
  EXPECT_EQ(s.deviceTotal(), 4u);
  EXPECT_EQ(s.deviceCreations.at("D3D11CoreCreateDevice"), 1u);
  EXPECT_EQ(s.swapChainTotal(), 3u);
  EXPECT_EQ(s.swapChainCreations.at("IDXGIFactory2::CreateSwapChainForHwnd"), 1u);
  EXPECT_EQ(s.failedCreations, 1u);
  EXPECT_EQ(s.problems, 1u);
  EXPECT_EQ(s.firstProblem.line, 8u);
  EXPECT_EQ(s.firstProblem.reason, "no object created");
  EXPECT_EQ(s.deferredContexts, 1u);
  EXPECT_EQ(s.dispatches, 2u);
  EXPECT_EQ(s.commandListsExecuted, 1u);
  EXPECT_EQ(s.threadsStarted, 1u);
  EXPECT_EQ(s.threadsEnded, 1u);
  EXPECT_EQ(s.calls.at("CoreRegisterLayers"), 1u);
  EXPECT_EQ(s.calls.at("IDXGIFactory2::CreateSwapChainForComposition"), 1u);
}

TEST(Summary, NotALog) {
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"empty", "", "not a trace log: the file is empty"},
      {"PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       "not a trace log: its first line is not \"DllMain: ProcessAttach\""},
      {"JSON", "{\"Cloud\":{\"Mode\":\"Logging\"}}\n",
       "not a trace log: its first line is not \"DllMain: ProcessAttach\""},
      {"an empty first line", "\r\nDllMain: ProcessAttach\r\n",
       "not a trace log: its first line is not \"DllMain: ProcessAttach\""},
      {"another first line", Log({kDraw, kAttach, kDetach}),
       "not a trace log: its first line is not \"DllMain: ProcessAttach\""},
      {"the attach line and more", "DllMain: ProcessAttachment\r\n",
       "not a trace log: its first line is not \"DllMain: ProcessAttach\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Summary s;
    std::string error;
    EXPECT_FALSE(SummarizeText(c.text, s, error));
    EXPECT_EQ(error, c.error);
  }
}

// Its first bytes tell a file that is no log, so that a large one need not
// be read to its end.
TEST(Summary, NoLogIsToldByItsFirstBytes) {
  const struct {
    std::string start;
    bool rejected;
  } cases[] = {
      {"\x89", true},
      {"{", true},
      {"DllMain: ProcessDetach", true},
      {"DllMain: Process", false},
      {"DllMain: ProcessAttach\r", false},
      {"DllMain: ProcessAttachX", true},
      // A byte-order mark, whole or begun, and CRs an editor doubled.
      {"\xEF\xBB", false},
      {"\xEF\xBB\xBF"
       "DllMain: Pro",
       false},
      {"DllMain: ProcessAttach\r\r", false},
      {"\xEF\xBB\xBF{", true},
      {"\xEF{", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    LogReader reader;
    reader.Feed(c.start.data(), c.start.size());
    EXPECT_EQ(reader.rejected(), c.rejected);
  }
}

// Present1 with DXGI_PRESENT_TEST (0x1) asks whether it could present and
// presents nothing: no frame ends there.
TEST(Summary, TestPresentsEndNoFrame) {
  const struct {
    const char* args;
    bool test;
  } cases[] = {
      {"0, 0x1", true},   {"1, 0x201", true}, {"0, 1", true},     {"0, 0x0", false},
      {"0, 0x10", false}, {"0, 0", false},    {"0, 0xg1", false}, {"0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Summary s;
    std::string error;
    ASSERT_TRUE(
        SummarizeText(Log({kAttach, kDraw, std::string("IDXGISwapChain1::Present1(") + c.args + ")",
                           kDraw, kPresent, kDetach}),
                      s, error));
    EXPECT_EQ(s.testPresents, c.test ? 1u : 0u);
    const std::vector<uint32_t> frames =
        c.test ? std::vector<uint32_t>{2} : std::vector<uint32_t>{1, 1};
    EXPECT_EQ(s.drawsPerFrame, frames);
    EXPECT_EQ(s.presents.count("Present1"), c.test ? 0u : 1u);
    EXPECT_EQ(s.calls.at("IDXGISwapChain1::Present1"), 1u);
  }
}

// A log that counts its draws ("Cloud/Log/Draws": "Counts") reads as the
// same frames with a line per draw: draws per frame, by method, and
// dispatches, however many contexts a frame's counts come from; counts that
// cannot be read are a line that looks wrong and count nothing.
TEST(Summary, CountedDrawsReadAsDrawLines) {
  const std::string context = "00000000ABCD0010";
  const std::string deferred = "00000000ABCD0020";
  auto counts = [](const std::string& of, const std::string& kinds) {
    return "ID3D11DeviceContext::Counts(" + of + ", " + kinds + ")";
  };
  const std::string lines = Log({kAttach, kDraw, kDraw, "ID3D11DeviceContext::DrawIndexed(3, 0, 0)",
                                 "ID3D11DeviceContext::Dispatch(1, 1, 1)", kPresent, kPresent,
                                 "ID3D11DeviceContext::DrawIndexed(3, 0, 0)",
                                 "ID3D11DeviceContext::DrawAuto()", kPresent, kDetach});
  const std::string counted =
      Log({kAttach, counts(context, "DrawIndexed 1, Draw 2, Dispatch 1"), kPresent, kPresent,
           counts(deferred, "DrawAuto 1"), counts(context, "DrawIndexed 1"), kPresent, kDetach});
  Summary byLines, byCounts;
  std::string error;
  ASSERT_TRUE(SummarizeText(lines, byLines, error));
  ASSERT_TRUE(SummarizeText(counted, byCounts, error));
  EXPECT_EQ(byCounts.drawsPerFrame, (std::vector<uint32_t>{3, 0, 2}));
  EXPECT_EQ(byCounts.drawsPerFrame, byLines.drawsPerFrame);
  EXPECT_EQ(byCounts.draws, byLines.draws);
  EXPECT_EQ(byCounts.drawsByMethod, byLines.drawsByMethod);
  EXPECT_EQ(byCounts.dispatches, 1u);
  EXPECT_EQ(byCounts.problems, 0u);

  const char* const unreadable[] = {"Draw", "Draw x", "Draw 1x", "Draw -1", "", "Draw  1"};
  for (const char* kinds : unreadable) {
    SCOPED_TRACE(kinds);
    Summary s;
    ASSERT_TRUE(SummarizeText(Log({kAttach, counts(context, kinds), kPresent, kDetach}), s, error));
    EXPECT_EQ(s.draws, 0u);
    EXPECT_EQ(s.problems, 1u);
    EXPECT_EQ(s.firstProblem.reason, "counts that cannot be read");
  }
  Summary noContext;
  ASSERT_TRUE(SummarizeText(
      Log({kAttach, "ID3D11DeviceContext::Counts(Draw 1)", kPresent, kDetach}), noContext, error));
  EXPECT_EQ(noContext.problems, 1u);
}

// What an editor or a transfer leaves in a log is read past, in pieces of
// any size, and counted; a log saved as UTF-16 is refused for that reason.
TEST(Summary, WhatAnEditorLeft) {
  const std::string plain = Log({kAttach, kDraw, kPresent, kDetach});
  std::string doubled;
  for (char c : plain) {
    if (c == '\n') doubled += '\r';
    doubled += c;
  }
  const struct {
    const char* name;
    std::string text;
    bool mark;
    uint64_t extraCrs;
  } cases[] = {
      {"a byte-order mark", "\xEF\xBB\xBF" + plain, true, 0},
      {"CR CR LF", doubled, false, 4},
      {"both", "\xEF\xBB\xBF" + doubled, true, 4},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t{1}, size_t{2}, c.text.size()}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", pieces of " << piece);
      LogReader reader;
      for (size_t at = 0; at < c.text.size(); at += piece)
        reader.Feed(c.text.data() + at, std::min(piece, c.text.size() - at));
      std::string error;
      ASSERT_TRUE(reader.Finish(error)) << error;
      const Summary& s = reader.summary();
      EXPECT_EQ(s.byteOrderMark, c.mark);
      EXPECT_EQ(s.extraCarriageReturns, c.extraCrs);
      EXPECT_EQ(s.lines, 4u);
      EXPECT_EQ(s.bytes, c.text.size());
      EXPECT_EQ(s.ending, Ending::Normal);
      EXPECT_EQ(s.drawsPerFrame, std::vector<uint32_t>{1});
      EXPECT_EQ(s.problems, 0u);
    }
  }
  Summary s;
  std::string error;
  EXPECT_FALSE(SummarizeText(std::string("\xFF\xFE"
                                         "D\0l\0",
                                         6),
                             s, error));
  EXPECT_EQ(error,
            "not a trace log as written: it is UTF-16 text (saved so by an editor?); the libraries "
            "write ASCII");
}

// A line longer than the reader keeps is counted and shown shortened.
TEST(Summary, OverlongLine) {
  const std::string longLine(LogReader::kMaxLine + 10, 'x');
  Summary s;
  std::string error;
  ASSERT_TRUE(SummarizeText(Log({kAttach, longLine, kDetach}), s, error));
  EXPECT_EQ(s.lines, 3u);
  EXPECT_EQ(s.ending, Ending::Normal);
  EXPECT_EQ(s.problems, 1u);
  EXPECT_EQ(s.firstProblem.text, std::string(200, 'x') + "...");
}

}  // namespace
}  // namespace zorva::logview

namespace zorva::logview {
namespace {

TEST(SplitPrefix, TimeAndThreadOrNothing) {
  const struct {
    const char* line;
    bool split;
    uint64_t microseconds;
    uint32_t thread;
    size_t length;
  } cases[] = {
      {"[0 0] x", true, 0, 0, 6},
      {"[1234 56] IDXGISwapChain::Present()", true, 1234, 56, 10},
      {"[18446744073709551615 4294967295] x", true, UINT64_MAX, UINT32_MAX, 34},
      {"[18446744073709551616 1] x", false, 0, 0, 0},  // past 64 bits
      {"[1 4294967296] x", false, 0, 0, 0},            // past a thread id's 32 bits
      {"[1 2]x", false, 0, 0, 0},
      {"[1 2", false, 0, 0, 0},
      {"[ 1 2] x", false, 0, 0, 0},
      {"[1  2] x", false, 0, 0, 0},
      {"[-1 2] x", false, 0, 0, 0},
      {"[1] x", false, 0, 0, 0},
      {"[] x", false, 0, 0, 0},
      {"DllMain: ThreadAttach", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    LinePrefix prefix;
    EXPECT_EQ(SplitPrefix(c.line, prefix), c.split);
    if (!c.split) continue;
    EXPECT_EQ(prefix.microseconds, c.microseconds);
    EXPECT_EQ(prefix.thread, c.thread);
    EXPECT_EQ(prefix.length, c.length);
  }
}

TEST(ParseLine, AFailureAfterTheCall) {
  const struct {
    const char* line;
    Form form;
    const char* name;
    const char* args;
    const char* failure;
  } cases[] = {
      {"IDXGISwapChain::Present() = 0x887A0001 DXGI_ERROR_INVALID_CALL", Form::Method,
       "IDXGISwapChain::Present", "", "0x887A0001 DXGI_ERROR_INVALID_CALL"},
      {"IDXGISwapChain1::Present1(0, 0x2) = 0x887A0005 DXGI_ERROR_DEVICE_REMOVED, removed reason "
       "0x887A0006 DXGI_ERROR_DEVICE_HUNG",
       Form::Method, "IDXGISwapChain1::Present1", "0, 0x2",
       "0x887A0005 DXGI_ERROR_DEVICE_REMOVED, removed reason 0x887A0006 DXGI_ERROR_DEVICE_HUNG"},
      {"IDXGISwapChain::ResizeTarget(Mode{1x1, 0/0 Hz, UNKNOWN}) = 0x80004005 E_FAIL", Form::Method,
       "IDXGISwapChain::ResizeTarget", "Mode{1x1, 0/0 Hz, UNKNOWN}", "0x80004005 E_FAIL"},
      {"IDXGISwapChain::SetFullscreenState(1, 0000000000000000)", Form::Method,
       "IDXGISwapChain::SetFullscreenState", "1, 0000000000000000", ""},
      {"IDXGISwapChain::Present( = 0x887A0001", Form::Unparsed, "", "", "0x887A0001"},
      // A creation that failed: the object it left, then its result.
      {"IDirect3DDevice9::CreateTexture(Tex{64x64, 1 levels, A8R8G8B8 DEFAULT Usage=0x0}) -> "
       "0000000000000000 = 0x8876086C D3DERR_INVALIDCALL",
       Form::Method, "IDirect3DDevice9::CreateTexture",
       "Tex{64x64, 1 levels, A8R8G8B8 DEFAULT Usage=0x0}", "0x8876086C D3DERR_INVALIDCALL"},
      {"IDirect3DDevice9::CreateQuery(8) -> 00000000 = 0x8876086A D3DERR_NOTAVAILABLE",
       Form::Method, "IDirect3DDevice9::CreateQuery", "8", "0x8876086A D3DERR_NOTAVAILABLE"},
      {"IDirect3DDevice9::CreateQuery(8) -> nothing = 0x8876086A", Form::Unparsed, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const LogLine line = ParseLine(c.line);
    EXPECT_EQ(line.form, c.form);
    EXPECT_EQ(line.name, c.name);
    EXPECT_EQ(line.args, c.args);
    if (c.form != Form::Unparsed) {
      EXPECT_EQ(line.failure, c.failure);
    }
  }
}

std::string Timed(uint64_t microseconds, uint32_t thread, const std::string& line) {
  return "[" + std::to_string(microseconds) + " " + std::to_string(thread) + "] " + line;
}

// A timed log: the frame times between the presents that succeeded, the
// hitches over twice their median with the line of the present that ended
// them, the lines and draws of each thread, the session's length and
// header, and the failed presents, which end no frame.
TEST(Summary, ATimedLog) {
  const std::string draw = "ID3D11DeviceContext::Draw(3, 0)";
  const std::string present = "IDXGISwapChain::Present()";
  const std::string text = Log({
      "DllMain: ProcessAttach",                                   // 1
      Timed(10, 7, "Session: Executable C:\\Games\\a game.exe"),  // 2
      Timed(11, 7, "Session: Runtime Wine 8.0"),                  // 3
      Timed(20, 7, "D3D11CreateDevice()"),                        // 4
      Timed(25, 7, "Session: Adapter Some GPU, vendor 0x10DE"),   // 5
      Timed(30, 9, "DllMain: ThreadAttach"),                      // 6
      Timed(1000, 7, draw),                                       // 7
      Timed(2000, 7, present),                                    // 8: frame 1
      Timed(2500, 9, draw),                                       // 9
      Timed(12000, 7, present),                                   // 10: 10 ms
      Timed(13000, 7, "IDXGISwapChain::Present() = 0x887A0001 DXGI_ERROR_INVALID_CALL"),  // 11
      Timed(22000, 7, present),                              // 12: 10 ms
      Timed(32500, 7, "IDXGISwapChain1::Present1(0, 0x0)"),  // 13: 10.5 ms
      Timed(32600, 9, draw),                                 // 14
      Timed(75000, 7, present),                              // 15: 42.5 ms
      Timed(85000, 7, present),                              // 16: 10 ms
      Timed(85100, 9, "DllMain: ThreadDetach"),              // 17
      Timed(90123, 7, "DllMain: ProcessDetach"),             // 18
  });
  Summary s;
  std::string error;
  ASSERT_TRUE(SummarizeText(text, s, error)) << error;
  EXPECT_TRUE(s.timed);
  EXPECT_EQ(s.problems, 0u) << s.firstProblem.text << ": " << s.firstProblem.reason;
  EXPECT_EQ(s.frames(), 6u);
  EXPECT_EQ(s.timing.frameTimes(), (std::vector<uint64_t>{10000, 10000, 10500, 42500, 10000}));
  const std::vector<Hitch> hitches = s.timing.hitches();
  ASSERT_EQ(hitches.size(), 1u);
  EXPECT_EQ(hitches[0].frame, 5u);
  EXPECT_EQ(hitches[0].line, 15u);
  EXPECT_EQ(hitches[0].microseconds, 42500u);
  EXPECT_EQ(s.timing.failedPresents,
            (std::map<std::string, uint64_t>{{"0x887A0001 DXGI_ERROR_INVALID_CALL", 1}}));
  EXPECT_EQ(s.presents, (std::map<std::string, uint64_t>{{"Present", 5}, {"Present1", 1}}));
  EXPECT_EQ(s.calls["IDXGISwapChain::Present"], 6u);
  EXPECT_EQ(s.timing.lastMicroseconds, 90123u);
  EXPECT_EQ(s.timing.timedLines, 17u);
  ASSERT_EQ(s.timing.threads.size(), 2u);
  EXPECT_EQ(s.timing.threads[7].lines, 13u);
  EXPECT_EQ(s.timing.threads[7].draws, 1u);
  EXPECT_EQ(s.timing.threads[9].lines, 4u);
  EXPECT_EQ(s.timing.threads[9].draws, 2u);
  const std::vector<std::pair<std::string, std::string>> header = {
      {"Executable", "C:\\Games\\a game.exe"},
      {"Runtime", "Wine 8.0"},
      {"Adapter", "Some GPU, vendor 0x10DE"}};
  EXPECT_EQ(s.header, header);
  EXPECT_EQ(s.drawsPerFrame, (std::vector<uint32_t>{1, 1, 0, 0, 1, 0}));
}

// What looks wrong in a timed log: a line without the prefix after the
// attach line, and a line earlier than its thread's line before (another
// thread's may be earlier: lines of threads interleave as they are written).
// A plain log is not timed, and a line that starts like a prefix there is
// not one of the tracers'.
TEST(Summary, WrongLinesOfATimedLog) {
  const struct {
    const char* name;
    std::string text;
    bool timed;
    uint64_t problems, firstLine;
    const char* reason;
  } cases[] = {
      {"in order", Log({kAttach, Timed(5, 1, kDraw), Timed(4, 2, kDraw), Timed(6, 1, kDetach)}),
       true, 0, 0, ""},
      {"the same time twice", Log({kAttach, Timed(5, 1, kDraw), Timed(5, 1, kDetach)}), true, 0, 0,
       ""},
      {"back on one thread", Log({kAttach, Timed(5, 1, kDraw), Timed(4, 1, kDetach)}), true, 1, 3,
       "earlier than its thread's line before"},
      {"a line without time", Log({kAttach, Timed(5, 1, kDraw), kDraw, Timed(6, 1, kDetach)}), true,
       1, 3, "no time in a timed log"},
      {"a broken prefix", Log({kAttach, Timed(5, 1, kDraw), "[6 1]" + kDraw, Timed(7, 1, kDetach)}),
       true, 2, 3, "no time in a timed log"},  // and not a tracer's line
      {"plain", Log({kAttach, kDraw, kDetach}), false, 0, 0, ""},
      {"plain, then a prefix", Log({kAttach, kDraw, Timed(5, 1, kDraw), kDetach}), false, 1, 3,
       "not a line the tracers write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Summary s;
    std::string error;
    ASSERT_TRUE(SummarizeText(c.text, s, error)) << error;
    EXPECT_EQ(s.timed, c.timed);
    EXPECT_EQ(s.problems, c.problems);
    if (c.problems) {
      EXPECT_EQ(s.firstProblem.line, c.firstLine);
      EXPECT_EQ(s.firstProblem.reason, c.reason);
    }
  }
}

}  // namespace
}  // namespace zorva::logview

namespace zorva::logview {
namespace {

// Frame times from the presents of one thread in a timed log: a present
// out of place (earlier than its thread's line before) gives no time to
// the frame it ends nor to the next, timed from it; a present before the
// one before it on another thread gives none to its frame; a frame of over
// 2^32 microseconds keeps its length.
TEST(Summary, FrameTimesLeftOutAndLong) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<uint64_t> times;
    uint64_t leftOut;
    const char* fps;
  } cases[] = {
      {"in order",
       {Timed(1000, 1, kPresent), Timed(11000, 1, kPresent), Timed(21000, 1, kPresent)},
       {10000, 10000},
       0,
       "100.00"},
      {"back before the present before",
       {Timed(10000, 1, kPresent), Timed(20000, 1, kPresent), Timed(30000, 1, kDraw),
        Timed(15000, 1, kPresent), Timed(40000, 1, kPresent), Timed(50000, 1, kPresent)},
       {10000, 10000},
       2,
       "100.00"},
      {"back, but after the present before",
       {Timed(10000, 1, kPresent), Timed(30000, 1, kDraw), Timed(25000, 1, kPresent),
        Timed(40000, 1, kPresent), Timed(45000, 1, kPresent)},
       {5000},
       2,
       "200.00"},
      {"another thread's present before this one's",
       {Timed(10000, 1, kPresent), Timed(20000, 1, kPresent), Timed(19000, 2, kPresent),
        Timed(30000, 1, kPresent)},
       {10000, 11000},
       1,
       "95.24"},
      {"all out of place", {Timed(10000, 1, kDraw), Timed(5000, 1, kPresent)}, {}, 0, ""},
      {"72 minutes",
       {Timed(0, 1, kPresent), Timed(4320000000, 1, kPresent), Timed(4320010000, 1, kPresent)},
       {4320000000, 10000},
       0,
       "0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {kAttach};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    for (LogReader::Keep keep : {LogReader::Keep::Everything, LogReader::Keep::Bounded}) {
      LogReader reader(keep);
      const std::string text = Log(lines);
      reader.Feed(text.data(), text.size());
      std::string error;
      ASSERT_TRUE(reader.Finish(error)) << error;
      const Timing& t = reader.summary().timing;
      if (keep == LogReader::Keep::Everything) {
        EXPECT_EQ(t.frameTimes(), c.times);
      }
      EXPECT_EQ(t.frameTimeCounts.count(), c.times.size());
      if (!c.times.empty()) {
        EXPECT_EQ(t.frameTimeCounts.max(), *std::max_element(c.times.begin(), c.times.end()));
        EXPECT_EQ(t.frameTimeCounts.min(), *std::min_element(c.times.begin(), c.times.end()));
      }
      EXPECT_EQ(t.frameTimesLeftOut, c.leftOut);
      EXPECT_EQ(FramesPerSecond(t), c.fps);
    }
  }
}

// The counted values give the nearest-rank percentiles of the values
// themselves, exactly while they are few enough; past that each within
// 0.2%, in bounded memory, and exact() says so.
TEST(Distribution, PercentilesExactThenWithinBounds) {
  const struct {
    const char* name;
    std::vector<uint64_t> values;
  } cases[] = {
      {"one", {7}},
      {"few", {4, 1, 3, 2}},
      {"repeats", {5, 5, 5, 1, 9, 9}},
      {"wide", {0, 1, UINT64_MAX, 1ull << 40, 16667, 16667, 33334}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Distribution d;
    for (uint64_t v : c.values) d.Add(v);
    std::vector<uint64_t> sorted = c.values;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(d.exact());
    EXPECT_EQ(d.count(), sorted.size());
    for (unsigned p : {1u, 50u, 99u, 100u}) EXPECT_EQ(d.Percentile(p), Percentile(sorted, p)) << p;
    EXPECT_EQ(d.CountAbove(sorted[sorted.size() / 2]),
              static_cast<uint64_t>(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(),
                                                                    sorted[sorted.size() / 2])));
    // Merged in two halves: the same.
    Distribution a, b;
    for (size_t i = 0; i < c.values.size(); ++i) (i % 2 ? a : b).Add(c.values[i]);
    a.Merge(b);
    EXPECT_EQ(a.Percentile(50), d.Percentile(50));
    EXPECT_EQ(a.count(), d.count());
  }
  // More distinct values than it keeps exactly: 1 to 200,000 microseconds.
  Distribution many;
  std::vector<uint64_t> all;
  for (uint64_t v = 200000; v >= 1; --v) {
    many.Add(v);
    all.push_back(v);
  }
  std::sort(all.begin(), all.end());
  EXPECT_FALSE(many.exact());
  EXPECT_EQ(many.count(), all.size());
  EXPECT_EQ(many.min(), 1u);
  EXPECT_EQ(many.max(), 200000u);
  for (unsigned p : {1u, 50u, 90u, 99u}) {
    const double exact = static_cast<double>(Percentile(all, p));
    EXPECT_NEAR(static_cast<double>(many.Percentile(p)), exact, exact * 0.002) << p;
  }
}

// A bounded reader counts what the full one counts, without the per-frame
// and per-name records that grow with the log.
TEST(Summary, BoundedReaderCountsTheSame) {
  std::vector<std::string> lines = {kAttach, Timed(1, 1, "Session: Executable C:\\a.exe"),
                                    Timed(2, 1, "D3D11CreateDeviceAndSwapChain()")};
  uint64_t time = 10;
  for (int frame = 0; frame < 500; ++frame) {
    for (int d = 0; d < frame % 7; ++d) lines.push_back(Timed(time += 3, 1 + d % 3, kDraw));
    lines.push_back(Timed(time += 16000 + (frame % 5) * 1000, 1, kPresent));
    if (frame % 100 == 50)
      lines.push_back(Timed(time += 5, 1, "IDXGISwapChain::Present() = 0x887A0005 removed"));
  }
  lines.push_back(
      Timed(time += 9, 1,
            "ID3D11Device::CreateTexture2D(Tex2D{4x4x[1], 1 mips, BC1_UNORM}, 00) -> 0000000A"));
  lines.push_back(Timed(time += 9, 1, kDetach));
  const std::string text = Log(lines);
  Summary full;
  std::string error;
  ASSERT_TRUE(SummarizeText(text, full, error)) << error;
  LogReader reader(LogReader::Keep::Bounded);
  reader.Feed(text.data(), text.size());
  ASSERT_TRUE(reader.Finish(error)) << error;
  const Summary& bounded = reader.summary();
  EXPECT_TRUE(bounded.drawsPerFrame.empty());
  EXPECT_TRUE(bounded.timing.frameTimeList.empty());
  EXPECT_TRUE(bounded.calls.empty());
  EXPECT_TRUE(bounded.resources.empty());
  EXPECT_EQ(bounded.frames(), 500u);
  EXPECT_EQ(bounded.frames(), full.frames());
  EXPECT_EQ(bounded.draws, full.draws);
  EXPECT_EQ(bounded.deviceTotal(), 1u);
  EXPECT_EQ(bounded.swapChainTotal(), 1u);
  EXPECT_EQ(bounded.resourceCount, 1u);
  EXPECT_EQ(bounded.timing.failedPresentTotal(), 5u);
  EXPECT_EQ(bounded.devicesLost, 5u);
  EXPECT_EQ(bounded.timing.threads.size(), 3u);
  EXPECT_EQ(bounded.header, full.header);
  EXPECT_EQ(bounded.timing.hitchCount(), full.timing.hitches().size());
  std::vector<uint32_t> draws = full.drawsPerFrame;
  std::sort(draws.begin(), draws.end());
  EXPECT_EQ(bounded.drawsPerFrameCounts.Percentile(50), Percentile(draws, 50));
  std::vector<uint64_t> times = full.timing.frameTimes();
  std::sort(times.begin(), times.end());
  EXPECT_EQ(bounded.timing.frameTimeCounts.Percentile(99), Percentile(times, 99));
  EXPECT_EQ(FramesPerSecond(bounded.timing), FramesPerSecond(full.timing));
}

// The device-making entry points are those of the libraries' own lists:
// every entry is named here, so that a new one is decided on.
TEST(Summary, DevicesFromTheEntryLists) {
  const std::map<std::string, std::pair<uint64_t, uint64_t>> expected = {
      // entry: {devices, swap chains}
      {"D3D11CreateDevice", {1, 0}},
      {"D3D11CreateDeviceAndSwapChain", {1, 1}},
      {"D3D11CoreCreateDevice", {1, 0}},
      {"D3D11On12CreateDevice", {1, 0}},
      {"D3D11CoreCreateLayeredDevice", {0, 0}},
      {"D3D11CoreGetLayeredDeviceSize", {0, 0}},
      {"D3D11CoreRegisterLayers", {0, 0}},
      {"CreateDirect3D11DeviceFromDXGIDevice", {0, 0}},
      {"CreateDirect3D11SurfaceFromDXGISurface", {0, 0}},
  };
#define ENTRY_NAME(slot, name, ...) #name,
  const std::vector<std::string> listed = {TREVAN11_ENTRIES(ENTRY_NAME)};
#undef ENTRY_NAME
  EXPECT_EQ(listed.size(), expected.size());
  for (const std::string& name : listed) {
    SCOPED_TRACE(name);
    const auto it = expected.find(name);
    ASSERT_NE(it, expected.end()) << "an entry of the list not decided on here";
    Summary s;
    std::string error;
    ASSERT_TRUE(SummarizeText(Log({kAttach, name + "()", kDetach}), s, error)) << error;
    EXPECT_EQ(s.deviceTotal(), it->second.first);
    EXPECT_EQ(s.swapChainTotal(), it->second.second);
    EXPECT_EQ(s.calls[name], 1u);
  }
  // A name that is no entry's is a call, not a device.
  Summary s;
  std::string error;
  ASSERT_TRUE(SummarizeText(Log({kAttach, "MyCreateDevice()", kDetach}), s, error));
  EXPECT_EQ(s.deviceTotal(), 0u);
}

}  // namespace
}  // namespace zorva::logview
