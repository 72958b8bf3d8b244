// Trevan9's call tracing as a host calls it, in front of stand-ins for the
// platform: every entry of its table of Logging mode and every hooked
// method's row, each called with the argument words its published
// prototype has. Each must hand every argument and the result on, write
// its line, and leave the host's stack pointer where the platform's own
// function leaves it: on 32-bit all of them are __stdcall, so a tracer or
// hook that removes other than its caller's words moves the host's stack.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "d3d9/description.h"
#include "d3d9/tracing/tracing.h"
#include "interception/tests/fake_com.h"
#include "interception/tests/test_log.h"
#include "interposer/tests/host_support.h"

// The library's table of the system's entries, which the forwarders of
// Logging mode read by name (library.cpp): here the stand-ins'.
extern "C" {
void* SystemTable[TREVAN9_ENTRY_COUNT] = {};
}

namespace zorva::d3d9 {
namespace {

using testing::EndLog;
using testing::Entries;
using testing::Fake;
using testing::FakeTable;
using testing::StartLog;
using W = uintptr_t;

void* TracingTable[TREVAN9_ENTRY_COUNT] = {};

void Unexpected() { ADD_FAILURE() << "a method the test did not set was called"; }
void* const kUnexpected = reinterpret_cast<void*>(&Unexpected);

// What the platform's function received, and what it answers.
std::vector<W> g_received;
W g_answer = 0;
const std::vector<W> kUntouched = {0xDEAD};

// The platform's function of sizeof...(I) words: __stdcall, as every
// entry and method is, so on 32-bit it removes exactly those.
template <size_t>
using Word = W;
template <typename Indices>
struct StandIn;
template <size_t... I>
struct StandIn<std::index_sequence<I...>> {
  static W WINAPI Call(Word<I>... words) {
    g_received = {words...};
    return g_answer;
  }
};
template <size_t... N>
std::array<void*, sizeof...(N)> MakeStandIns(std::index_sequence<N...>) {
  return {reinterpret_cast<void*>(&StandIn<std::make_index_sequence<N>>::Call)...};
}
// By word count.
const auto kStandIns = MakeStandIns(std::make_index_sequence<12>());

CallSelection Selection(bool all) {
  CallSelection selection;
  selection.present = true;
  selection.all = all;
  return selection;
}

std::string Pointer(W value) { return testing::PointerText(value); }

// What an entry's caller reads of the result register.
enum class Gives { Nothing, Value32, Pointer };

// The Direct3D objects the creating entries make, each of their own
// implementation's table, which the first object's interception made known.
IDirect3D9ExVtbl* Direct3DTable() {
  static IDirect3D9ExVtbl* table = [] {
    auto* vtbl = FakeTable<IDirect3D9ExVtbl, IDirect3D9Ex>(ZORVA_TABLE_LENGTH(IDirect3D9ExVtbl),
                                                           kUnexpected);
    static Fake first(Entries(vtbl), {&IID_IDirect3D9Ex});
    InterceptDirect3D(first.As<IDirect3D9>());
    return vtbl;
  }();
  return table;
}

IDirect3D9Ex* g_made = nullptr;  // what the Ex creations' stand-ins leave behind the out-pointer

// Every entry of Trevan9, in front of the stand-in of its prototype's word
// count, and in front of an empty slot; with every call selected, and with
// none. The tracers of the creating entries run either way (what they
// return is intercepted), the markers' and the other entries' line
// trampolines only where selected (the silent forwarders elsewhere).
TEST(EntryTracers, PassEverythingOnAndLeaveTheStackAsThePlatformDoes) {
  const W made = reinterpret_cast<W>(&g_made);
  const W shadows = reinterpret_cast<W>(L"Shadows");
  const W cafe = reinterpret_cast<W>(L"Caf\u00E9");
  const W distinct = static_cast<W>(0x123456789ABCDEF0ull);
  const std::string notAvailable = " = 0x8876086A D3DERR_NOTAVAILABLE";
  const struct {
    int slot;
    std::vector<W> args;  // as many words as the published prototype has
    Gives gives;
    W emptyAnswer;          // the function's own failure, for an empty slot
    bool creates;           // what it returns is a Direct3D object
    std::string line;       // empty: none, as for an entry by ordinal alone, which has no name
    std::string emptyLine;  // when the failure shows in the line
  } cases[] = {
      {0, {32}, Gives::Pointer, 0, true, "Direct3DCreate9(32)", ""},
      {1,
       {32, made},
       Gives::Value32,
       0x8876086A,
       true,
       "Direct3DCreate9Ex(32)",
       "Direct3DCreate9Ex(32)" + notAvailable},
      {2, {}, Gives::Nothing, 0, false, "DebugSetMute()", ""},
      {3, {}, Gives::Pointer, 0, false, "Direct3DShaderValidatorCreate9()", ""},
      {4,
       {0x11223344, shadows},
       Gives::Value32,
       static_cast<W>(-1),
       false,
       "D3DPERF_BeginEvent(0x11223344, \"Shadows\")",
       ""},
      {5, {}, Gives::Value32, static_cast<W>(-1), false, "D3DPERF_EndEvent()", ""},
      {6, {}, Gives::Value32, 0, false, "D3DPERF_GetStatus()", ""},
      {7, {0x77}, Gives::Nothing, 0, false, "D3DPERF_SetOptions()", ""},
      {8, {}, Gives::Value32, 0, false, "D3DPERF_QueryRepeatFrame()", ""},
      {9,
       {0x55, cafe},
       Gives::Nothing,
       0,
       false,
       "D3DPERF_SetMarker(0x00000055, \"Caf\xC3\xA9\")",
       ""},
      {10, {0x66, 0}, Gives::Nothing, 0, false, "D3DPERF_SetRegion(0x00000066, NULL)", ""},
      {11,
       {32, 0x2222, 3},
       Gives::Pointer,
       0,
       true,
       "Direct3DCreate9On12(32, " + Pointer(0x2222) + ", 3)",
       ""},
      {12,
       {32, 0x2222, 3, made},
       Gives::Value32,
       0x8876086A,
       true,
       "Direct3DCreate9On12Ex(32, " + Pointer(0x2222) + ", 3)",
       "Direct3DCreate9On12Ex(32, " + Pointer(0x2222) + ", 3)" + notAvailable},
      {13, {1}, Gives::Value32, 0, false, "Direct3D9EnableMaximizedWindowedModeShim()", ""},
      {14, {0x1401, 0x1402, 0x1403}, Gives::Nothing, 0, false, "PSGPError()", ""},
      {15,
       {0x1501, 0x1502, 0x1503, 0x1504, 0x1505},
       Gives::Nothing,
       0,
       false,
       "PSGPSampleTexture()",
       ""},
      {16, {}, Gives::Value32, 0, false, "DebugSetLevel()", ""},
      {17, {0x16}, Gives::Value32, 0, false, "", ""},
      {18, {0x17}, Gives::Value32, 0, false, "", ""},
      {19, {0x18}, Gives::Value32, 0, false, "", ""},
      {20, {0x19}, Gives::Value32, 0, false, "", ""},
      {21, {0x22}, Gives::Value32, 0, false, "", ""},
      {22, {0x23}, Gives::Value32, 0, false, "", ""},
  };
  std::set<int> slots;
  for (const auto& c : cases) slots.insert(c.slot);
  ASSERT_EQ(slots.size(), static_cast<size_t>(TREVAN9_ENTRY_COUNT)) << "an entry without a case";
  ASSERT_EQ(*slots.rbegin(), TREVAN9_ENTRY_COUNT - 1);

  IDirect3D9ExVtbl* direct3dTable = Direct3DTable();
  for (bool all : {true, false}) {
    SetUpTracing({SystemTable, Selection(all)}, TracingTable);
    for (bool empty : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + (all ? " selected" : " not selected") +
                     (empty ? ", empty slot" : ""));
        Fake object(Entries(direct3dTable), {&IID_IDirect3D9Ex});
        g_made = object.As<IDirect3D9Ex>();
        g_answer = !c.creates                  ? distinct
                   : c.gives == Gives::Pointer ? reinterpret_cast<W>(&object)
                                               : S_OK;
        SystemTable[c.slot] = empty ? nullptr : kStandIns[c.args.size()];
        g_received = kUntouched;
        long drift = -1;
        StartLog();
        const W result = testing::CallWithStack(TracingTable[c.slot], c.args.data(),
                                                static_cast<int>(c.args.size()), &drift);
        const std::string line = empty && !c.emptyLine.empty() ? c.emptyLine : c.line;
        EXPECT_EQ(EndLog(), all && !line.empty() ? line + "\r\n" : "");
        EXPECT_EQ(drift, 0) << "the host's stack pointer moved";
        EXPECT_EQ(g_received, empty ? kUntouched : c.args);
        const W expected = empty ? c.emptyAnswer : g_answer;
        if (c.gives == Gives::Pointer) {
          EXPECT_EQ(result, expected);
        } else if (c.gives == Gives::Value32) {
          EXPECT_EQ(static_cast<uint32_t>(result), static_cast<uint32_t>(expected));
        }
        if (c.creates) {
          EXPECT_EQ(testing::Forwards(object, Entries(direct3dTable)), !empty);
          EXPECT_EQ(object.refs, 1);
        }
        SystemTable[c.slot] = nullptr;
      }
    }
  }
}

// A method's prototype as words: how many (with the object's own), which
// are pointers (given readable memory: the hooks read what some point to),
// which are narrower than a word (only their low bits travel), which are
// floats.
struct Shape {
  int words = 0;
  uint32_t pointers = 0;
  uint32_t narrow = 0;
  uint32_t floats = 0;
};
template <typename... A>
constexpr Shape ShapeOfArguments() {
  Shape shape;
  ((shape.pointers |= std::is_pointer_v<A> ? 1u << shape.words : 0,
    shape.narrow |= sizeof(A) < sizeof(W) ? 1u << shape.words : 0,
    shape.floats |= std::is_floating_point_v<A> ? 1u << shape.words : 0, ++shape.words),
   ...);
  return shape;
}
template <typename R, typename... A>
constexpr Shape ShapeOf(R(STDMETHODCALLTYPE*)(A...)) {
  return ShapeOfArguments<A...>();
}

enum class Object { Direct3D, Device, SwapChain };

struct MethodCase {
  const char* name;
  Object object;
  size_t index;
  Shape shape;
};

// Every row of hooked_methods.h, its shape from the platform header's entry.
#define ZORVA_METHOD_CASE(object, I, method, at, group) \
  MethodCase{#I "::" #method, Object::object, at, ShapeOf(decltype(I##Vtbl::method){})},
#define ZORVA_DIRECT3D_CASE(...) ZORVA_METHOD_CASE(Direct3D, __VA_ARGS__)
#define ZORVA_DEVICE_CASE(...) ZORVA_METHOD_CASE(Device, __VA_ARGS__)
#define ZORVA_SWAP_CHAIN_CASE(...) ZORVA_METHOD_CASE(SwapChain, __VA_ARGS__)
const MethodCase kMethodCases[] = {ZORVA_D3D9_DIRECT3D_METHODS(ZORVA_DIRECT3D_CASE)
                                       ZORVA_D3D9_DEVICE_METHODS(ZORVA_DEVICE_CASE)
                                           ZORVA_D3D9_SWAP_CHAIN_METHODS(ZORVA_SWAP_CHAIN_CASE)};
#undef ZORVA_METHOD_CASE
#undef ZORVA_DIRECT3D_CASE
#undef ZORVA_DEVICE_CASE
#undef ZORVA_SWAP_CHAIN_CASE

// Zeros for the pointer arguments, a block each: a present's parameters, a
// declaration up to its longest, a shader's first token, an out-pointer
// that holds no object.
alignas(16) unsigned char g_zeros[12][1024];

// The newest version's table of an interface, each row's entry the
// stand-in of its word count, and an object of it led to a forwarding
// table.
struct Intercepted {
  void** table;
  Fake object;
  Intercepted(size_t length, const IID* newest, Object kind)
      : table(testing::GuardedTable(length, kUnexpected)), object(table, {newest}) {
    table[0] = reinterpret_cast<void*>(&testing::FakeQueryInterface<IUnknown>);
    table[1] = reinterpret_cast<void*>(&testing::FakeAddRef<IUnknown>);
    table[2] = reinterpret_cast<void*>(&testing::FakeRelease<IUnknown>);
    for (const MethodCase& c : kMethodCases) {
      if (c.object == kind) table[c.index] = kStandIns[c.shape.words];
    }
  }
};

// Every hooked method through the forwarding table its object was led
// to, as the host calls it: the object and every argument reach the
// platform's method, its result comes back, one line is written, and the
// host's stack pointer is where it was.
TEST(HookedMethods, PassEverythingOnAndLeaveTheStackAsThePlatformDoes) {
  SetUpTracing({SystemTable, Selection(true)}, TracingTable);
  Intercepted direct3d(ZORVA_TABLE_LENGTH(IDirect3D9ExVtbl), &IID_IDirect3D9Ex, Object::Direct3D);
  Intercepted device(ZORVA_TABLE_LENGTH(IDirect3DDevice9ExVtbl), &IID_IDirect3DDevice9Ex,
                     Object::Device);
  Intercepted swapChain(ZORVA_TABLE_LENGTH(IDirect3DSwapChain9ExVtbl), &IID_IDirect3DSwapChain9Ex,
                        Object::SwapChain);
  InterceptDirect3D(direct3d.object.As<IDirect3D9>());
  InterceptDevice(device.object.As<IDirect3DDevice9>());
  InterceptSwapChain(swapChain.object.As<IDirect3DSwapChain9>());
  Intercepted* const objects[] = {&direct3d, &device, &swapChain};
  for (const Intercepted* o : objects) {
    ASSERT_TRUE(testing::Forwards(o->object, o->table)) << "an object was not intercepted";
  }

  for (const MethodCase& c : kMethodCases) {
    SCOPED_TRACE(c.name);
    Intercepted& o = *objects[static_cast<int>(c.object)];
    const Shape& shape = c.shape;
    ASSERT_LE(shape.words, 12);
#ifdef _WIN64
    ASSERT_EQ(shape.floats & 0xF, 0u) << "a float in a register: the call passes integers only";
#endif
    std::vector<W> args(shape.words);
    args[0] = reinterpret_cast<W>(&o.object);
    for (int i = 1; i < shape.words; ++i) {
      const uint32_t bit = 1u << i;
      args[i] = shape.pointers & bit ? reinterpret_cast<W>(g_zeros[i])
                : shape.floats & bit ? 0x3F800000 + i  // 1.0f and its neighbours
                                     : 0x1100 + i;
    }
    // A failure of the method's own, distinct for each: nothing is
    // intercepted, and the line shows it.
    g_answer = 0x88760000u | static_cast<uint32_t>(c.index);
    g_received.clear();
    void* const entry = (*reinterpret_cast<void* const* const*>(&o.object))[c.index];
    ASSERT_NE(entry, kStandIns[shape.words]) << "the object's table is the platform's";
    long drift = -1;
    StartLog();
    const W result = testing::CallWithStack(entry, args.data(), shape.words, &drift);
    const std::string log = EndLog();
    EXPECT_EQ(drift, 0) << "the host's stack pointer moved";
    EXPECT_EQ(static_cast<uint32_t>(result), static_cast<uint32_t>(g_answer));
    ASSERT_EQ(g_received.size(), args.size()) << "the platform's method was not called";
    for (int i = 0; i < shape.words; ++i) {
      const W mask = shape.narrow & (1u << i) ? 0xFFFFFFFFu : ~W{0};
      EXPECT_EQ(g_received[i] & mask, args[i] & mask) << "argument " << i;
    }
    EXPECT_EQ(log.rfind(std::string(c.name) + "(", 0), 0u) << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;
  }
  for (const Intercepted* o : objects) EXPECT_EQ(o->object.refs, 1);
}

}  // namespace
}  // namespace zorva::d3d9
