// The selection of calls: what "Cloud/Log/Calls" selects, asked as the
// libraries ask it, and which of its names match nothing.
#include "tracing/call_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "d3d11/description.h"
#include "d3d9/description.h"

namespace zorva {
namespace {

using Names = std::vector<std::string>;

const char* const kDraw = "IDirect3DDevice9::DrawIndexedPrimitive";
const char* const kPresent = "IDirect3DDevice9::Present";
const char* const kContextDraw = "ID3D11DeviceContext::Draw";

TEST(CallSelection, WhatIsSelected) {
  struct Call {
    const char* name;
    CallGroup group;
  };
  const Call draw{kDraw, CallGroup::Draws};
  const Call present{kPresent, CallGroup::Presents};
  const Call contextDraw{kContextDraw, CallGroup::Draws};
  const Call create{"Direct3DCreate9", CallGroup::Entries};
  const Call marker{"D3DPERF_BeginEvent", CallGroup::Markers};
  const Call release{nullptr, CallGroup::Lifecycle};
  const struct {
    const char* name;
    std::optional<Names> calls;
    std::vector<Call> selected, left;
  } cases[] = {
      {"absent", std::nullopt, {}, {draw, present, create, marker, release}},
      {"empty list", Names{}, {release}, {draw, present, create, marker}},
      {"all, any case", Names{"aLL"}, {draw, present, contextDraw, create, marker, release}, {}},
      {"a group", Names{"Draws"}, {draw, contextDraw, release}, {present, create, marker}},
      {"a group in lower case", Names{"presents"}, {present}, {draw, create}},
      {"two groups", Names{"Entries", "Markers"}, {create, marker}, {draw, present}},
      {"one method", Names{kDraw}, {draw}, {contextDraw, present, create}},
      {"one method, other case",
       Names{"idirect3ddevice9::drawindexedprimitive"},
       {draw},
       {present}},
      {"an entry by name", Names{"Direct3DCreate9"}, {create}, {draw, marker}},
      {"a method and a group", Names{kPresent, "Markers"}, {present, marker}, {draw, create}},
      {"names nothing", Names{"Draw", "IDirect3DDevice9::", ""}, {release}, {draw, present}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CallSelection selection = SelectCalls(c.calls);
    for (const Call& call : c.selected) {
      EXPECT_TRUE(Selected(selection, call.name, call.group)) << (call.name ? call.name : "-");
    }
    for (const Call& call : c.left) {
      EXPECT_FALSE(Selected(selection, call.name, call.group)) << (call.name ? call.name : "-");
    }
  }
}

// Both libraries' calls, as the settings inspector asks about them.
const std::vector<KnownCall>& Both() {
  static const std::vector<KnownCall> both = [] {
    std::vector<KnownCall> v(std::begin(d3d11::kKnownCalls), std::end(d3d11::kKnownCalls));
    v.insert(v.end(), std::begin(d3d9::kKnownCalls), std::end(d3d9::kKnownCalls));
    return v;
  }();
  return both;
}

TEST(CallSelection, Unmatched) {
  const struct {
    const char* name;
    Names calls, unmatched;
  } cases[] = {
      {"none", {}, {}},
      {"all and groups", {"All", "draws", "Scenes", "Resets", "Markers", "Window"}, {}},
      {"methods of both libraries",
       {kDraw, kContextDraw, "IDXGIFactory2::CreateSwapChainForHwnd",
        "IDirect3D9Ex::CreateDeviceEx", "IDirect3DSwapChain9::Present",
        "IDirect3DDevice9Ex::ResetEx"},
       {}},
      {"entries of both libraries",
       {"D3D11CreateDevice", "Direct3DCreate9On12Ex", "D3DPERF_SetMarker", "DebugSetMute"},
       {}},
      {"a method of the wrong interface",
       {"IDirect3DDevice9::PresentEx"},
       {"IDirect3DDevice9::PresentEx"}},
      {"unknown names once each, in order",
       {"Draw", kDraw, "Sceens", "Draw", "", "Direct3DCreate9On12Ex "},
       {"Draw", "Sceens", "", "Direct3DCreate9On12Ex "}},
      {"an unhooked method", {"IDirect3DDevice9::SetTexture"}, {"IDirect3DDevice9::SetTexture"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnmatchedCalls(c.calls, Both().data(), Both().size()), c.unmatched);
  }
}

// Every known call has a name of the form its line logs, once, and a group
// the selection can name.
TEST(CallSelection, KnownCalls) {
  const std::vector<KnownCall>& calls = Both();
  ASSERT_GT(calls.size(), 60u);
  std::set<std::string> seen;
  for (const KnownCall& call : calls) {
    // Trevan9's ordinal-only entries have no name a selection could give.
    if (!call.name) continue;
    EXPECT_TRUE(seen.insert(call.name).second) << call.name;
    EXPECT_LT(static_cast<size_t>(call.group), kCallGroupCount);
    EXPECT_NE(call.group, CallGroup::Lifecycle) << call.name;
  }
  for (const char* name : {kDraw, kPresent, kContextDraw, "Direct3DCreate9", "D3D11CreateDevice"}) {
    EXPECT_EQ(seen.count(name), 1u) << name;
  }
  EXPECT_EQ(d3d9::EntryGroup("D3DPERF_EndEvent"), CallGroup::Markers);
  EXPECT_EQ(d3d9::EntryGroup("D3DPERF_GetStatus"), CallGroup::Entries);
  EXPECT_EQ(d3d9::EntryGroup("Direct3DCreate9Ex"), CallGroup::Entries);
  // Each library's own list holds its calls and none of the other's.
  auto holds = [](const KnownCall* begin, const KnownCall* end, const char* name) {
    return std::any_of(begin, end,
                       [&](const KnownCall& c) { return c.name && c.name == std::string(name); });
  };
  EXPECT_TRUE(holds(std::begin(d3d11::kKnownCalls), std::end(d3d11::kKnownCalls), kContextDraw));
  EXPECT_FALSE(holds(std::begin(d3d11::kKnownCalls), std::end(d3d11::kKnownCalls), kDraw));
  EXPECT_TRUE(holds(std::begin(d3d9::kKnownCalls), std::end(d3d9::kKnownCalls), kDraw));
  EXPECT_FALSE(
      holds(std::begin(d3d9::kKnownCalls), std::end(d3d9::kKnownCalls), "D3D11CreateDevice"));
}

}  // namespace
}  // namespace zorva
