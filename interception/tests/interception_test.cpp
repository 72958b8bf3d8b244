// Interception as other code in a game's process meets it, on objects and
// interfaces of the tests' own (test_interfaces.h): threads that meet one
// object at the same moment, layers that copy an object's table into a
// shadow table of their own or hook an address read from one table,
// runtimes whose class functions past the interface take the object on
// the stack, runtimes that reuse an object's memory for another kind of
// object or give every object a fresh table, the bound on tables and the
// room kept for owned objects, and a layer that hooked the factory before
// us and unhooks later.
#include <d3d11_4.h>
#include <dxgi1_6.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "interception/tests/debugger_lines.h"
#include "interception/tests/fake_com.h"
#include "interception/tests/test_interfaces.h"
#include "interception/tests/test_log.h"

namespace zorva::testing {
namespace {

constexpr size_t kDraw = ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, Draw);
constexpr size_t kVSSetShader = ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, VSSetShader);
constexpr size_t kPresent = ZORVA_METHOD_INDEX(IDXGISwapChainVtbl, Present);
constexpr size_t kGetDesc = ZORVA_METHOD_INDEX(IDXGISwapChainVtbl, GetDesc);
constexpr size_t kDeviceOnlyLength = ZORVA_TABLE_LENGTH(ID3D11DeviceVtbl);
constexpr size_t kCreateDeferredContext1 =
    ZORVA_METHOD_INDEX(ID3D11Device1Vtbl, CreateDeferredContext1);

void Unexpected() { ADD_FAILURE() << "a method the test did not set was called"; }
void* const kUnexpected = reinterpret_cast<void*>(&Unexpected);

// What the platform's methods received.
std::atomic<int> g_draws{0};
std::atomic<int> g_shaders{0};
std::atomic<int> g_presents{0};
std::atomic<int> g_descs{0};
const void* g_lastSelf = nullptr;

void STDMETHODCALLTYPE FakeDraw(ID3D11DeviceContext* self, UINT, UINT) {
  g_lastSelf = self;
  ++g_draws;
}
void STDMETHODCALLTYPE FakeVSSetShader(ID3D11DeviceContext* self, ID3D11VertexShader*,
                                       ID3D11ClassInstance* const*, UINT) {
  g_lastSelf = self;
  ++g_shaders;
}
HRESULT STDMETHODCALLTYPE FakePresent(IDXGISwapChain* self, UINT, UINT) {
  g_lastSelf = self;
  ++g_presents;
  return DXGI_STATUS_OCCLUDED;
}
HRESULT STDMETHODCALLTYPE FakeGetDesc(IDXGISwapChain* self, DXGI_SWAP_CHAIN_DESC*) {
  g_lastSelf = self;
  ++g_descs;
  return S_FALSE;
}

ID3D11DeviceContextVtbl* ContextTable() {
  auto* table =
      FakeTable<ID3D11DeviceContextVtbl, ID3D11DeviceContext>(kContextLength, kUnexpected);
  table->Draw = &FakeDraw;
  table->VSSetShader = &FakeVSSetShader;
  return table;
}

ID3D11DeviceVtbl* DeviceTable(size_t length = kDeviceLength) {
  return FakeTable<ID3D11DeviceVtbl, ID3D11Device>(length, kUnexpected);
}

ULONG Release(void* object) {
  auto* unknown = static_cast<IUnknown*>(object);
  return unknown->lpVtbl->Release(unknown);
}

void Draw(void* context) {
  auto* c = static_cast<ID3D11DeviceContext*>(context);
  c->lpVtbl->Draw(c, 1, 2);
}

// Threads that first meet one object at the same moment: one reads the
// table pointer while another has just led it to a forwarding table. Each
// round a new object of the same class, four threads let go at once.
struct Meeting {
  Fake* object;
  std::atomic<int>* waiting;
};

DWORD WINAPI Meet(void* parameter) {
  const Meeting& meeting = *static_cast<Meeting*>(parameter);
  meeting.waiting->fetch_sub(1);
  while (meeting.waiting->load() > 0) {
  }
  InterceptContext(meeting.object->As<ID3D11DeviceContext>());
  return 0;
}

TEST(Race, ThreadsThatMeetOneObjectLeadItToOneTable) {
  constexpr int kRounds = 300;
  constexpr int kThreads = 4;
  void** table = Entries(ContextTable());
  std::vector<std::unique_ptr<Fake>> objects;
  for (int round = 0; round < kRounds; ++round) {
    objects.push_back(std::make_unique<Fake>(table));
    Fake& object = *objects.back();
    std::atomic<int> waiting{kThreads};
    Meeting meeting = {&object, &waiting};
    HANDLE threads[kThreads];
    for (HANDLE& thread : threads) thread = CreateThread(nullptr, 0, Meet, &meeting, 0, nullptr);
    // An object that forwards to itself hangs every call, the measuring
    // questions of a thread still intercepting it too.
    if (WaitForMultipleObjects(kThreads, threads, TRUE, 30000) == WAIT_TIMEOUT) {
      std::fprintf(stderr, "round %d: the threads hang in the object's own calls\n", round);
      std::fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 1);
    }
    for (HANDLE thread : threads) CloseHandle(thread);
    // A table whose original is another forwarding table would forward to
    // itself for ever: the object must lead to the class's own table.
    const ForwardingTable* forwarding = ForwardingTableOf(&object);
    ASSERT_NE(forwarding, nullptr) << "round " << round;
    ASSERT_EQ(forwarding->original, table) << "round " << round;
    ASSERT_EQ(object.refs, 1);
  }
  const int before = g_draws;
  for (auto& object : objects) Draw(object.get());
  EXPECT_EQ(g_draws, before + kRounds);
}

// A layer that copies the object's table (as many entries as it knows of),
// changes one entry and points the object at its copy: the copied entries
// still reach the object's methods, hooked or not, and the hooked ones are
// still traced; the changed one is the layer's alone.
int g_detours = 0;
// Each with the signature of the entry it replaces: DrawIndexed,
// ResizeBuffers.
void STDMETHODCALLTYPE ContextDetour(ID3D11DeviceContext*, UINT, UINT, INT) { ++g_detours; }
HRESULT STDMETHODCALLTYPE SwapChainDetour(IDXGISwapChain*, UINT, UINT, UINT, DXGI_FORMAT, UINT) {
  ++g_detours;
  return E_ABORT;
}

TEST(ShadowTable, TheCopiedEntriesStillReachTheObjectsMethods) {
  auto* swapChainTable =
      FakeTable<IDXGISwapChainVtbl, IDXGISwapChain>(kSwapChainLength, kUnexpected);
  swapChainTable->Present = &FakePresent;
  swapChainTable->GetDesc = &FakeGetDesc;
  Fake context(Entries(ContextTable()));
  Fake swapChain(Entries(swapChainTable));
  InterceptContext(context.As<ID3D11DeviceContext>());
  InterceptSwapChain(swapChain.As<IDXGISwapChain>());
  ASSERT_NE(ForwardingTableOf(&context), nullptr);
  ASSERT_NE(ForwardingTableOf(&swapChain), nullptr);

  const struct {
    const char* name;
    Fake& object;
    size_t copied;
    size_t changed;
    void* detour;
    void (*hooked)(void*);
    std::atomic<int>& hookedCalls;
    const char* line;
    void (*unhooked)(void*);
    std::atomic<int>& unhookedCalls;
    void (*changedCall)(void*);
  } cases[] = {
      {"context, 64 entries", context, 64, ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, DrawIndexed),
       reinterpret_cast<void*>(&ContextDetour), &Draw, g_draws,
       "ID3D11DeviceContext::Draw(1, 2)\r\n",
       [](void* o) {
         auto* c = static_cast<ID3D11DeviceContext*>(o);
         c->lpVtbl->VSSetShader(c, nullptr, nullptr, 0);
       },
       g_shaders,
       [](void* o) {
         auto* c = static_cast<ID3D11DeviceContext*>(o);
         c->lpVtbl->DrawIndexed(c, 3, 4, 5);
       }},
      {"swap chain, 18 entries", swapChain, 18,
       ZORVA_METHOD_INDEX(IDXGISwapChainVtbl, ResizeBuffers),
       reinterpret_cast<void*>(&SwapChainDetour),
       [](void* o) {
         auto* s = static_cast<IDXGISwapChain*>(o);
         EXPECT_EQ(s->lpVtbl->Present(s, 1, 0), DXGI_STATUS_OCCLUDED);
       },
       g_presents, "IDXGISwapChain::Present()\r\n",
       [](void* o) {
         auto* s = static_cast<IDXGISwapChain*>(o);
         EXPECT_EQ(s->lpVtbl->GetDesc(s, nullptr), S_FALSE);
       },
       g_descs,
       [](void* o) {
         auto* s = static_cast<IDXGISwapChain*>(o);
         EXPECT_EQ(s->lpVtbl->ResizeBuffers(s, 0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), E_ABORT);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void** ours = c.object.lpVtbl;
    // The layer's copy, in memory of its own, with nothing readable just
    // before it.
    void** shadow = testing::GuardedTable(c.copied, nullptr);
    std::copy(ours, ours + c.copied, shadow);
    shadow[c.changed] = c.detour;
    c.object.lpVtbl = shadow;

    const int hookedBefore = c.hookedCalls, unhookedBefore = c.unhookedCalls;
    const int detoursBefore = g_detours;
    StartLog();
    c.hooked(&c.object);
    c.unhooked(&c.object);
    c.changedCall(&c.object);
    EXPECT_EQ(EndLog(), c.line);
    EXPECT_EQ(c.hookedCalls, hookedBefore + 1);
    EXPECT_EQ(c.unhookedCalls, unhookedBefore + 1);
    EXPECT_EQ(g_lastSelf, &c.object);
    EXPECT_EQ(g_detours, detoursBefore + 1);
    c.object.lpVtbl = ours;
  }
  EXPECT_EQ(context.refs, 1);
  EXPECT_EQ(swapChain.refs, 1);
}

// An address read from one table is code of that table only: a hooker
// that patches it must not catch another interface's entry of the same
// number, nor the methods of another class of the same interface (DXVK's
// immediate and deferred contexts are two classes). Objects of one class
// share one table, as they share their methods' code without us (Wine's
// contexts are one class).
TEST(OwnCode, EveryTableHasCodeOfItsOwn) {
  void** immediateTable = Entries(ContextTable());
  void** deferredTable = Entries(ContextTable());
  Fake immediate(immediateTable);
  Fake deferred(deferredTable);
  Fake sameClass(deferredTable);
  Fake device(Entries(DeviceTable()));
  InterceptContext(immediate.As<ID3D11DeviceContext>());
  InterceptContext(deferred.As<ID3D11DeviceContext>());
  InterceptContext(sameClass.As<ID3D11DeviceContext>());
  InterceptDevice(device.As<ID3D11Device>());
  const ForwardingTable* tables[] = {ForwardingTableOf(&immediate), ForwardingTableOf(&deferred),
                                     ForwardingTableOf(&device)};
  for (const ForwardingTable* table : tables) ASSERT_NE(table, nullptr);
  EXPECT_EQ(tables[0]->original, immediateTable);
  EXPECT_EQ(tables[1]->original, deferredTable);
  EXPECT_EQ(ForwardingTableOf(&sameClass), tables[1]);
  for (size_t i = 0; i < kForwardedEntries; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(tables[0]->entries[i], tables[1]->entries[i]);
    EXPECT_NE(tables[0]->entries[i], tables[2]->entries[i]);
    EXPECT_NE(tables[1]->entries[i], tables[2]->entries[i]);
  }
  // Each Draw reaches its own object.
  for (Fake* object : {&immediate, &deferred, &sameClass}) {
    Draw(object);
    EXPECT_EQ(g_lastSelf, object);
  }
}

// A runtime whose class functions after the interface are __stdcall, the
// object on the stack (the ABI leaves it to the compiler): they are passed
// on untouched on 32-bit, where a forwarder that took the object from ecx
// would read whatever ecx held.
#ifdef __i386__
#define ZORVA_THISCALL __thiscall
#else
#define ZORVA_THISCALL  // one convention
#endif
int __stdcall OwnStdcall(Fake* self, int value) { return self->refs * 1000 + value; }
int ZORVA_THISCALL OwnThiscall(Fake* self, int value) { return self->refs * 100 + value; }

TEST(OwnFunctions, BothConventionsPassUntouched) {
  auto* table =
      FakeTable<ID3D11DeviceContextVtbl, ID3D11DeviceContext>(kContextLength + 4, kUnexpected);
  void** entries = Entries(table);
  entries[kContextLength + 1] = reinterpret_cast<void*>(&OwnStdcall);
  entries[kContextLength + 3] = reinterpret_cast<void*>(&OwnThiscall);
  Fake object(entries);
  object.refs = 7;
  InterceptContext(object.As<ID3D11DeviceContext>());
  ASSERT_NE(ForwardingTableOf(&object), nullptr);
  using Stdcall = int(__stdcall*)(Fake*, int);
  using Thiscall = int(ZORVA_THISCALL*)(Fake*, int);
  // A different ecx than the object, as a caller's register may hold.
  Fake other(entries);
  other.refs = 9;
  EXPECT_EQ(reinterpret_cast<Stdcall>(object.lpVtbl[kContextLength + 1])(&object, 5), 7005);
  EXPECT_EQ(reinterpret_cast<Thiscall>(object.lpVtbl[kContextLength + 3])(&object, 5), 705);
  EXPECT_EQ(reinterpret_cast<Stdcall>(object.lpVtbl[kContextLength + 1])(&other, 6), 9006);
}

// A runtime that reuses an object's memory, and with it the address of the
// table inside it, for an object of another version or kind: the new
// object gets the table of its own layout, with the hooks where its own
// table has them.
int g_ownFunction = 0;
int g_finished = 0;
HRESULT STDMETHODCALLTYPE FakeFinishCommandList(ID3D11DeviceContext* self, BOOL,
                                                ID3D11CommandList**) {
  g_lastSelf = self;
  ++g_finished;
  return E_ABORT;
}
HRESULT STDMETHODCALLTYPE OwnFunctionAt44(ID3D11Device*, UINT, void**) {
  ++g_ownFunction;
  return E_ABORT;
}

TEST(ReusedMemory, AnotherVersionOrKindAtTheSameAddressGetsItsOwnTable) {
  // One block of a pool: the table lives in it, as Windows' immediate
  // context's does.
  ID3D11DeviceVtbl* block = DeviceTable();
  void** entries = Entries(block);
  auto first =
      std::make_unique<Fake>(entries, std::initializer_list<const IID*>{&IID_ID3D11Device1});
  InterceptDevice(first->As<ID3D11Device>());
  ASSERT_NE(ForwardingTableOf(first.get()), nullptr);
  EXPECT_EQ(ForwardingTableOf(first.get())->implemented, ZORVA_TABLE_LENGTH(ID3D11Device1Vtbl));
  EXPECT_EQ(Release(first.get()), 0u);  // gone; its memory goes back to the pool

  // Now a device of the first version alone, whose class puts a function
  // of its own at entry 44 and calls it itself.
  entries[kCreateDeferredContext1] = reinterpret_cast<void*>(&OwnFunctionAt44);
  Fake second(entries);
  InterceptDevice(second.As<ID3D11Device>());
  ASSERT_NE(ForwardingTableOf(&second), nullptr);
  EXPECT_EQ(ForwardingTableOf(&second)->implemented, kDeviceOnlyLength);
  using Own = HRESULT(STDMETHODCALLTYPE*)(void*, UINT, void**);
  StartLog();
  EXPECT_EQ(reinterpret_cast<Own>(second.lpVtbl[kCreateDeferredContext1])(&second, 0, nullptr),
            E_ABORT);
  EXPECT_EQ(EndLog(), "");
  EXPECT_EQ(g_ownFunction, 1);

  // A deferred context of the first version where an immediate one of a
  // later version was, its table at the same address: FinishCommandList
  // (hooked in both) and the entries past the first version's end (the
  // class's own) reach what the new object has there.
  auto* contextMethods = ContextTable();
  contextMethods->FinishCommandList = &FakeFinishCommandList;
  void** contextTable = Entries(contextMethods);
  Fake owner(Entries(DeviceTable()));
  InterceptDevice(owner.As<ID3D11Device>());
  auto immediate = std::make_unique<Fake>(
      contextTable, std::initializer_list<const IID*>{&IID_ID3D11DeviceContext1});
  InterceptContext(immediate->As<ID3D11DeviceContext>(), &owner);
  const ForwardingTable* immediateTable = ForwardingTableOf(immediate.get());
  ASSERT_NE(immediateTable, nullptr);
  EXPECT_EQ(immediateTable->implemented, ZORVA_TABLE_LENGTH(ID3D11DeviceContext1Vtbl));
  EXPECT_EQ(Release(immediate.get()), 0u);
  EXPECT_EQ(Release(&owner), 0u);
  constexpr size_t kOwn = ZORVA_TABLE_LENGTH(ID3D11DeviceContextVtbl);
  contextTable[kOwn] = reinterpret_cast<void*>(&OwnFunctionAt44);
  Fake deferred(contextTable);
  InterceptContext(deferred.As<ID3D11DeviceContext>());
  const ForwardingTable* deferredTable = ForwardingTableOf(&deferred);
  ASSERT_NE(deferredTable, nullptr);
  EXPECT_EQ(deferredTable->original, contextTable);
  EXPECT_EQ(deferredTable->implemented, kOwn);
  StartLog();
  Draw(&deferred);
  ID3D11CommandList* list = nullptr;
  auto* c = deferred.As<ID3D11DeviceContext>();
  EXPECT_EQ(c->lpVtbl->FinishCommandList(c, FALSE, &list), E_ABORT);
  EXPECT_EQ(reinterpret_cast<Own>(deferred.lpVtbl[kOwn])(&deferred, 0, nullptr), E_ABORT);
  // The out-pointer as the fake left it: null, as many digits as a pointer.
  EXPECT_EQ(EndLog(),
            "ID3D11DeviceContext::Draw(1, 2)\r\n"
            "ID3D11DeviceContext::FinishCommandList(0) -> " +
                std::string(2 * sizeof(void*), '0') + "\r\n");
  EXPECT_EQ(g_lastSelf, &deferred);
  EXPECT_EQ(g_finished, 1);
  EXPECT_EQ(g_ownFunction, 2);
}

// A fresh table of the runtime's, on the heap: each at an address of its
// own while they are all kept.
using Table = std::unique_ptr<void*[]>;
template <typename Vtbl, typename Self>
Table FreshTable(size_t length) {
  Table table(new void*[length]);
  std::fill(table.get(), table.get() + length, kUnexpected);
  auto* methods = reinterpret_cast<Vtbl*>(table.get());
  methods->QueryInterface = testing::FakeQueryInterface<Self>;
  methods->AddRef = testing::FakeAddRef<Self>;
  methods->Release = testing::FakeRelease<Self>;
  return table;
}
Table FreshContextTable() {
  Table table = FreshTable<ID3D11DeviceContextVtbl, ID3D11DeviceContext>(kContextLength);
  reinterpret_cast<ID3D11DeviceContextVtbl*>(table.get())->Draw = &FakeDraw;
  return table;
}

// A runtime that gives every object a fresh table: devices, their
// immediate contexts and deferred contexts made and released in turn, far
// more than there are tables, are all traced, since the tables of objects
// that are gone serve the new ones.
TEST(FreshTables, TheTablesOfObjectsThatAreGoneServeNewOnes) {
  constexpr int kRounds = 2000;
  int untraced = 0;
  std::vector<Table> tables;
  for (int round = 0; round < kRounds; ++round) {
    tables.push_back(FreshTable<ID3D11DeviceVtbl, ID3D11Device>(kDeviceLength));
    Fake device(tables.back().get());
    tables.push_back(FreshContextTable());
    Fake immediate(tables.back().get());
    tables.push_back(FreshContextTable());
    Fake deferred(tables.back().get());
    InterceptDevice(device.As<ID3D11Device>());
    InterceptContext(immediate.As<ID3D11DeviceContext>(), &device);
    InterceptContext(deferred.As<ID3D11DeviceContext>());
    for (const Fake* object : {&device, &immediate, &deferred}) {
      if (!ForwardingTableOf(object)) ++untraced;
    }
    if (round == kRounds - 1) {
      StartLog();
      Draw(&immediate);
      Draw(&deferred);
      EXPECT_EQ(EndLog(), "ID3D11DeviceContext::Draw(1, 2)\r\nID3D11DeviceContext::Draw(1, 2)\r\n");
    }
    // The host lets go of the context first, the device last: the
    // immediate context lives as long as its device.
    EXPECT_EQ(Release(&deferred), 0u);
    EXPECT_EQ(Release(&immediate), 0u);
    EXPECT_EQ(Release(&device), 0u);
  }
  EXPECT_EQ(untraced, 0);
}

// The line the log has for an object left untraced: pointers in upper
// case, as many digits as a pointer has.
std::string UntracedLine(const char* name, const void* object) {
  char line[128];
  std::snprintf(line, sizeof line, "%s %0*llX runs untraced: no forwarding table is free\r\n", name,
                static_cast<int>(2 * sizeof(void*)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)));
  return line;
}

// Objects without an owner that never end, each with a table of its own,
// fill the tables up to the room an interface keeps for owned objects: the
// next ones run untraced, the log says so for each, by the layout's name,
// and the debugger output once; owned objects still get tables, up to the
// bound.
TEST(Bound, OwnedObjectsKeepTheirRoomAndTheLogSaysWhoRunsUntraced) {
  constexpr size_t kRoom = 5;
  InterceptedInterface state = {kRoom};
  const InterfaceVersion versions[] = {{&IID_IUnknown, 3}};
  const InterfaceLayout layout = {versions, std::size(versions), nullptr, 0, "IBounded"};
  std::vector<std::unique_ptr<Fake>> objects;
  const auto intercepted = [&](const void* owner) {
    objects.push_back(
        std::make_unique<Fake>(Entries(FakeTable<IUnknownVtbl, IUnknown>(3, kUnexpected))));
    Intercept(state, layout, objects.back().get(), owner);
    return objects.back().get();
  };
  const testing::DebuggerLines notes;
  StartLog();
  for (size_t i = 0; i < kTablesPerInterface - kRoom; ++i) {
    ASSERT_NE(ForwardingTableOf(intercepted(nullptr)), nullptr) << i;
  }
  const Fake* first = intercepted(nullptr);
  const Fake* second = intercepted(nullptr);
  EXPECT_EQ(EndLog(), UntracedLine("IBounded", first) + UntracedLine("IBounded", second));
  EXPECT_EQ(ForwardingTableOf(first), nullptr);
  EXPECT_EQ(ForwardingTableOf(second), nullptr);

  const Fake owner(Entries(FakeTable<IUnknownVtbl, IUnknown>(3, kUnexpected)));
  for (size_t i = 0; i < kRoom; ++i) {
    ASSERT_NE(ForwardingTableOf(intercepted(&owner)), nullptr) << i;
  }
  EXPECT_EQ(ForwardingTableOf(intercepted(&owner)), nullptr);
  EXPECT_EQ(state.tableCount, kTablesPerInterface);
  EXPECT_EQ(notes.Count("IBounded"), 1) << ::testing::PrintToString(notes.Lines());
  EXPECT_EQ(notes.Count("is left untraced: no forwarding table is free"), 1);
  for (auto& object : objects) EXPECT_EQ(object->refs, 1);
}

// A layer that hooked the factory's CreateSwapChainForHwnd in the
// implementation's table before us, with code of its own made at run time,
// and later unhooks (putting the platform's method back only where it
// finds its own hook) and frees that code: our hooks leave its entry to
// it, so it can, and the calls after it reach the platform's method.
int g_forHwnd = 0;
int g_layerCalls = 0;
void* g_layerSaved = nullptr;

HRESULT STDMETHODCALLTYPE FakeForHwnd(IDXGIFactory2*, IUnknown*, HWND, const DXGI_SWAP_CHAIN_DESC1*,
                                      const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*,
                                      IDXGISwapChain1**) {
  ++g_forHwnd;
  return DXGI_ERROR_UNSUPPORTED;
}
HRESULT STDMETHODCALLTYPE LayerForHwnd(IDXGIFactory2* self, IUnknown* device, HWND window,
                                       const DXGI_SWAP_CHAIN_DESC1* desc,
                                       const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen,
                                       IDXGIOutput* output, IDXGISwapChain1** swapChain) {
  ++g_layerCalls;
  return reinterpret_cast<decltype(&FakeForHwnd)>(g_layerSaved)(self, device, window, desc,
                                                                fullscreen, output, swapChain);
}

// The layer's code: a jump to LayerForHwnd, in memory it can free.
void* MakeLayerCode() {
  auto* code = static_cast<unsigned char*>(
      VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
  const auto target = reinterpret_cast<uintptr_t>(&LayerForHwnd);
#ifdef __x86_64__
  code[0] = 0x48;  // movabs rax, target; jmp rax
  code[1] = 0xB8;
  std::memcpy(code + 2, &target, 8);
  code[10] = 0xFF;
  code[11] = 0xE0;
#else
  code[0] = 0xB8;  // mov eax, target; jmp eax
  std::memcpy(code + 1, &target, 4);
  code[5] = 0xFF;
  code[6] = 0xE0;
#endif
  return code;
}

HRESULT ForHwnd(Fake& factory) {
  auto* f = factory.As<IDXGIFactory2>();
  return f->lpVtbl->CreateSwapChainForHwnd(f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(FactoryHookedBeforeUs, TheLayerCanUnhookAndTheCallsReachThePlatform) {
  auto* table = FakeTable<IDXGIFactory2Vtbl, IDXGIFactory2>(ZORVA_TABLE_LENGTH(IDXGIFactory2Vtbl),
                                                            kUnexpected);
  table->CreateSwapChainForHwnd = &FakeForHwnd;
  void** entries = Entries(table);
  constexpr size_t kForHwnd = ZORVA_METHOD_INDEX(IDXGIFactory2Vtbl, CreateSwapChainForHwnd);
  void* layerCode = MakeLayerCode();
  g_layerSaved = entries[kForHwnd];
  entries[kForHwnd] = layerCode;

  Fake factory(entries, {&IID_IDXGIFactory1, &IID_IDXGIFactory2});
  PatchFactory(factory.As<IDXGIFactory>());
  EXPECT_TRUE(IsPatchedFactory(factory.As<IDXGIFactory>()));
  EXPECT_EQ(ForHwnd(factory), DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(g_layerCalls, 1);
  EXPECT_EQ(g_forHwnd, 1);

  // The layer unhooks as a careful one does, and frees its code.
  if (entries[kForHwnd] == layerCode) entries[kForHwnd] = g_layerSaved;
  VirtualFree(layerCode, 0, MEM_RELEASE);
  EXPECT_EQ(ForHwnd(factory), DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(g_layerCalls, 1);
  EXPECT_EQ(g_forHwnd, 2);
}

}  // namespace
}  // namespace zorva::testing
