// The mechanics of interception, on tables of the test's own: how far the
// first object's table is known to reach, which objects share a forwarding
// table, objects of another implementation, the bound on tables, hooking in
// place, and first interceptions on several threads at once.
#include "interception/patched_table.h"

#include <d3d11_4.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "interception/forwarding_table.h"
#include "interception/tests/debugger_lines.h"
#include "interception/tests/fake_com.h"

namespace zorva {
namespace {

using testing::Entries;
using testing::Fake;
using testing::FakeTable;

constexpr InterfaceVersion kDeviceVersions[] = {
    ZORVA_VERSION(ID3D11Device5), ZORVA_VERSION(ID3D11Device4), ZORVA_VERSION(ID3D11Device3),
    ZORVA_VERSION(ID3D11Device2), ZORVA_VERSION(ID3D11Device1), ZORVA_VERSION(ID3D11Device)};
constexpr size_t kDeviceLength = ZORVA_TABLE_LENGTH(ID3D11Device5Vtbl);
constexpr size_t kDevice1Length = ZORVA_TABLE_LENGTH(ID3D11Device1Vtbl);
constexpr size_t kTexture = ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateTexture2D);

void Unexpected() { ADD_FAILURE() << "a method the test did not set was called"; }
void Hook() {}

const Replacement kReplacements[] = {{kTexture, reinterpret_cast<void*>(&Hook)}};
const InterfaceLayout kLayout = {kDeviceVersions, std::size(kDeviceVersions), kReplacements,
                                 std::size(kReplacements)};

void** DeviceTable(size_t length) {
  return Entries(
      FakeTable<ID3D11DeviceVtbl, ID3D11Device>(length, reinterpret_cast<void*>(&Unexpected)));
}

TEST(ImplementedLength, TheNewestVersionTheObjectAnswersItself) {
  const struct {
    const char* name;
    std::vector<const IID*> own;
    std::vector<const IID*> other;
    size_t length;
  } cases[] = {
      {"no later version", {}, {}, ZORVA_TABLE_LENGTH(ID3D11DeviceVtbl)},
      {"ID3D11Device1", {&IID_ID3D11Device1}, {}, kDevice1Length},
      {"up to ID3D11Device2",
       {&IID_ID3D11Device1, &IID_ID3D11Device2},
       {},
       ZORVA_TABLE_LENGTH(ID3D11Device2Vtbl)},
      {"ID3D11Device2 without ID3D11Device1",
       {&IID_ID3D11Device2},
       {},
       ZORVA_TABLE_LENGTH(ID3D11Device2Vtbl)},
      // Later versions served by another part of the object say nothing
      // about this table.
      {"later versions elsewhere",
       {&IID_ID3D11Device1},
       {&IID_ID3D11Device5, &IID_ID3D11Device4, &IID_ID3D11Device3},
       kDevice1Length},
      {"every version",
       {&IID_ID3D11Device1, &IID_ID3D11Device2, &IID_ID3D11Device3, &IID_ID3D11Device4,
        &IID_ID3D11Device5},
       {},
       kDeviceLength},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake elsewhere(DeviceTable(kDeviceLength));
    Fake object(DeviceTable(kDeviceLength), {}, {}, &elsewhere);
    std::copy(c.own.begin(), c.own.end(), object.own);
    std::copy(c.other.begin(), c.other.end(), object.other);
    EXPECT_EQ(ImplementedLength(&object, kLayout), c.length);
    // Every reference the questions took was given back.
    EXPECT_EQ(object.refs, 1);
    EXPECT_EQ(elsewhere.refs, 1);
  }
}

// Objects of one implementation share a forwarding table per original
// table; an object of another implementation (its QueryInterface lies in
// another module) is left alone, with nothing asked of it.
TEST(Intercept, OneForwardingTablePerOriginalAndOtherImplementationsLeftAlone) {
  void** table = DeviceTable(kDevice1Length);
  Fake first(table, {&IID_ID3D11Device1});
  Fake sameTable(table);
  // The same implementation with a table of its own, as each Windows
  // immediate context has.
  void** ownTable = DeviceTable(kDeviceLength);
  Fake ownKind(ownTable, {&IID_ID3D11Device5});
  void** otherTable = DeviceTable(kDeviceLength);
  testing::FromAnotherModule(otherTable);
  Fake otherKind(otherTable);
  InterceptedInterface state = {};

  Intercept(state, kLayout, &first);
  Intercept(state, kLayout, &otherKind);
  Intercept(state, kLayout, &sameTable);
  Intercept(state, kLayout, &ownKind);
  const void* const firstTable = first.lpVtbl;
  Intercept(state, kLayout, &first);  // a second time changes nothing

  EXPECT_EQ(first.lpVtbl, firstTable);
  EXPECT_TRUE(testing::Forwards(first, table));
  EXPECT_EQ(sameTable.lpVtbl, first.lpVtbl);
  EXPECT_TRUE(testing::Forwards(ownKind, ownTable));
  EXPECT_EQ(otherKind.lpVtbl, otherTable);
  EXPECT_EQ(state.tableCount, 2u);
  EXPECT_EQ(ForwardingTableOf(&first)->implemented, kDevice1Length);
  EXPECT_EQ(ForwardingTableOf(&ownKind)->implemented, kDeviceLength);
  EXPECT_EQ(sameTable.questions, 0);  // its table is known already
  EXPECT_EQ(first.refs, 1);
  EXPECT_EQ(ownKind.refs, 1);
}

// The hook goes only where the object's table holds the interface's
// method: past what the first object answers, the entries are the class's
// own and keep forwarding.
TEST(Intercept, HooksOnlyWhatTheOriginalHolds) {
  constexpr size_t kDraw = ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, Draw);
  constexpr size_t kShort = kDraw;  // an implementation that ends before Draw
  const Replacement hooks[] = {{kDraw, reinterpret_cast<void*>(&Hook)}};
  const InterfaceVersion versions[] = {{&IID_ID3D11Device1, kShort + 10}, {&IID_IUnknown, kShort}};
  const InterfaceLayout layout = {versions, std::size(versions), hooks, std::size(hooks)};
  for (bool answersLonger : {true, false}) {
    SCOPED_TRACE(answersLonger ? "long enough" : "shorter");
    Fake object(DeviceTable(kShort + 10));
    if (answersLonger) object.own[0] = &IID_ID3D11Device1;
    InterceptedInterface state = {};
    Intercept(state, layout, &object);
    ASSERT_NE(ForwardingTableOf(&object), nullptr);
    EXPECT_EQ(object.lpVtbl[kDraw] == reinterpret_cast<void*>(&Hook), answersLonger);
  }
}

// A table of forwarders, however many are asked for, costs memory only up
// to a bound: beyond it objects run untraced.
TEST(Intercept, NoMoreTablesThanTheBound) {
  InterceptedInterface state = {};
  std::vector<Fake> objects;
  objects.reserve(kTablesPerInterface + 1);
  for (size_t i = 0; i <= kTablesPerInterface; ++i) {
    objects.emplace_back(DeviceTable(3));
    Intercept(state, kLayout, &objects.back());
  }
  EXPECT_EQ(state.tableCount, kTablesPerInterface);
  EXPECT_NE(ForwardingTableOf(&objects[kTablesPerInterface - 1]), nullptr);
  EXPECT_EQ(ForwardingTableOf(&objects.back()), nullptr);
}

DWORD Protection(const void* address) {
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(address, &info, sizeof info);
  return info.Protect;
}

// The platform's tables lie in read-only data of its libraries.
TEST(PatchInPlace, HooksTheImplementationsOwnTableAndKeepsItsProtection) {
  void** table = DeviceTable(kDevice1Length);
  void* const original = table[kTexture];
  DWORD previous;
  ASSERT_TRUE(VirtualProtect(table, kDevice1Length * sizeof(void*), PAGE_READONLY, &previous));
  void** otherTable = DeviceTable(kDeviceLength);
  Fake first(table, {&IID_ID3D11Device1});
  Fake sameKind(table);
  Fake otherKind(otherTable);
  PatchedTable<kDeviceLength> patched = {};

  EXPECT_TRUE(PatchInPlace(patched, kLayout, &first));
  EXPECT_FALSE(PatchInPlace(patched, kLayout, &otherKind));
  EXPECT_TRUE(PatchInPlace(patched, kLayout, &sameKind));

  EXPECT_EQ(first.lpVtbl, table);
  EXPECT_EQ(sameKind.lpVtbl, table);
  EXPECT_EQ(otherKind.lpVtbl, otherTable);
  EXPECT_EQ(table[kTexture], reinterpret_cast<void*>(&Hook));
  EXPECT_EQ(otherTable[kTexture], original);
  EXPECT_EQ(Protection(table + kTexture), static_cast<DWORD>(PAGE_READONLY));
  EXPECT_EQ(patched.state.savedTable, table);
  EXPECT_EQ(patched.state.copied, kDevice1Length);
  // The copy is the table as it was, the platform's method included.
  for (size_t i = 0; i < kDeviceLength; ++i) {
    SCOPED_TRACE(i);
    void* expected = i == kTexture ? original : i < kDevice1Length ? table[i] : nullptr;
    EXPECT_EQ(patched.entries[i], expected);
  }
}

// A page of the test's own that holds a copy of `table`'s first `length`
// entries at `offset` bytes, with `protection`; at its start, when `code`
// is given, a tiny function (mov eax, 42; ret: the same bytes for both
// machine types) that answers 42.
void** TableInPage(void* const* table, size_t length, size_t offset, DWORD protection,
                   int (**code)()) {
  auto* page =
      static_cast<BYTE*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  static const BYTE kAnswer42[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
  std::copy(std::begin(kAnswer42), std::end(kAnswer42), page);
  auto** copy = reinterpret_cast<void**>(page + offset);
  std::copy(table, table + length, copy);
  DWORD previous;
  VirtualProtect(page, 4096, protection, &previous);
  FlushInstructionCache(GetCurrentProcess(), page, 4096);
  if (code) *code = reinterpret_cast<int (*)()>(page);
  return copy;
}

// Runs the code of a page until told to stop; says when it has run once.
struct Runner {
  int (*code)();
  HANDLE running;
  volatile LONG stop;
  LONG wrongAnswers;
};

DWORD WINAPI RunCode(void* parameter) {
  Runner& runner = *static_cast<Runner*>(parameter);
  bool first = true;
  while (!runner.stop) {
    if (runner.code() != 42) InterlockedIncrement(&runner.wrongAnswers);
    if (first) SetEvent(runner.running);
    first = false;
  }
  return 0;
}

// Code that shares the table's page keeps running on another thread while
// the hook goes in: the page keeps its right to execute throughout (a
// thread that ran into it while it was not executable would fault and end
// the process), and gets its protection back. Many first interceptions,
// each with a state of its own, widen the moment the page is written.
TEST(PatchInPlace, CodeOnTheTablesPageKeepsRunning) {
  constexpr int kPatches = 200;
  int (*code)() = nullptr;
  void** table =
      TableInPage(DeviceTable(kDevice1Length), kDevice1Length, 64, PAGE_EXECUTE_READ, &code);
  void* const original = table[kTexture];
  const Replacement back[] = {{kTexture, original}};
  const InterfaceLayout restoring = {kDeviceVersions, std::size(kDeviceVersions), back,
                                     std::size(back)};
  Fake object(table, {&IID_ID3D11Device1});
  Runner runner = {code, CreateEventA(nullptr, TRUE, FALSE, nullptr), 0, 0};
  HANDLE thread = CreateThread(nullptr, 0, RunCode, &runner, 0, nullptr);
  WaitForSingleObject(runner.running, INFINITE);
  for (int i = 0; i < kPatches; ++i) {
    SCOPED_TRACE(i);
    const bool last = i == kPatches - 1;
    PatchedTable<kDeviceLength> patched = {};
    ASSERT_TRUE(PatchInPlace(patched, last || i % 2 ? kLayout : restoring, &object));
    EXPECT_TRUE(patched.state.protectionRestored);
  }
  runner.stop = 1;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(runner.running);
  EXPECT_EQ(runner.wrongAnswers, 0);
  EXPECT_EQ(table[kTexture], reinterpret_cast<void*>(&Hook));
  EXPECT_EQ(Protection(table + kTexture), static_cast<DWORD>(PAGE_EXECUTE_READ));
}

// A table in a read-only view of a section: its protection cannot be made
// writable, so nothing is written and the patch says so.
TEST(PatchInPlace, APageThatCannotBeMadeWritableIsLeftAlone) {
  void* const* source = DeviceTable(kDevice1Length);
  const testing::DebuggerLines notes;
  HANDLE section =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
  ASSERT_NE(section, nullptr);
  auto** filled = static_cast<void**>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 4096));
  ASSERT_NE(filled, nullptr);
  std::copy(source, source + kDevice1Length, filled);
  auto** table = static_cast<void**>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, 4096));
  ASSERT_NE(table, nullptr);
  DWORD previous;
  ASSERT_FALSE(VirtualProtect(table, sizeof(void*), PAGE_READWRITE, &previous));
  Fake object(table);
  PatchedTable<kDeviceLength> patched = {};
  EXPECT_FALSE(PatchInPlace(patched, kLayout, &object));
  EXPECT_FALSE(patched.state.hooked);
  EXPECT_EQ(table[kTexture], source[kTexture]);
  EXPECT_EQ(Protection(table), static_cast<DWORD>(PAGE_READONLY));
  // Said on the debugger output, once for the hook.
  EXPECT_EQ(notes.Count("cannot be written: its objects run untraced"), 1)
      << ::testing::PrintToString(notes.Lines());
  UnmapViewOfFile(table);
  UnmapViewOfFile(filled);
  CloseHandle(section);
}

// Another hooker toggles the same page between read-only and read-write
// while the hooks go in, many times: the write never faults (the process
// would end), and each patch says truly whether its hook is in.
struct Toggler {
  void* page;
  volatile LONG stop;
  HANDLE toggling;
};

DWORD WINAPI Toggle(void* parameter) {
  Toggler& toggler = *static_cast<Toggler*>(parameter);
  bool first = true;
  for (DWORD protection = PAGE_READONLY; !toggler.stop;
       protection = protection == PAGE_READONLY ? PAGE_READWRITE : PAGE_READONLY) {
    DWORD previous;
    VirtualProtect(toggler.page, 4096, protection, &previous);
    if (first) SetEvent(toggler.toggling);
    first = false;
  }
  return 0;
}

TEST(PatchInPlace, AnotherHookerChangingThePagesProtectionMeanwhile) {
  constexpr int kPatches = 2000;
  void** table =
      TableInPage(DeviceTable(kDevice1Length), kDevice1Length, 64, PAGE_READONLY, nullptr);
  void* const original = table[kTexture];
  const Replacement back[] = {{kTexture, original}};
  const InterfaceLayout restoring = {kDeviceVersions, std::size(kDeviceVersions), back,
                                     std::size(back)};
  Fake object(table, {&IID_ID3D11Device1});
  Toggler toggler = {reinterpret_cast<BYTE*>(table) - 64, 0,
                     CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE thread = CreateThread(nullptr, 0, Toggle, &toggler, 0, nullptr);
  WaitForSingleObject(toggler.toggling, INFINITE);
  int hooked = 0;
  for (int i = 0; i < kPatches; ++i) {
    SCOPED_TRACE(i);
    const bool hook = i % 2 == 0;
    void* const expected = hook ? reinterpret_cast<void*>(&Hook) : original;
    PatchedTable<kDeviceLength> patched = {};
    const bool reported = PatchInPlace(patched, hook ? kLayout : restoring, &object);
    EXPECT_EQ(reported, table[kTexture] == expected);
    hooked += reported;
  }
  toggler.stop = 1;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(toggler.toggling);
  EXPECT_GT(hooked, 0);
}

// The slot of this program's import table through which its code calls
// `name` of `dll`: the patching code is linked into the test program, so
// its system calls can be made to fail here.
void** ImportSlot(const char* dll, const char* name) {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name;
       ++d) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), name) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

using ProtectFunction = BOOL(WINAPI*)(LPVOID, SIZE_T, DWORD, PDWORD);

// The system's own VirtualProtect, not through this program's import table.
ProtectFunction RealProtect() {
  return reinterpret_cast<ProtectFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "VirtualProtect")));
}

// Puts `replacement` (when given) in the import slot of kernel32's `name`
// for the life of the object.
class ImportSwap {
 public:
  ImportSwap(const char* name, void* replacement) : slot_(ImportSlot("kernel32.dll", name)) {
    if (!slot_ || !replacement) return;
    original_ = *slot_;
    Store(replacement);
  }
  ~ImportSwap() {
    if (original_) Store(original_);
  }
  ImportSwap(const ImportSwap&) = delete;
  ImportSwap& operator=(const ImportSwap&) = delete;
  bool found() const { return slot_ != nullptr; }

 private:
  void Store(void* value) {
    DWORD previous;
    RealProtect()(slot_, sizeof *slot_, PAGE_READWRITE, &previous);
    *slot_ = value;
    RealProtect()(slot_, sizeof *slot_, previous, &previous);
  }
  void** slot_;
  void* original_ = nullptr;
};

// The patching's protection changes come in pairs (make writable, give
// back); every second one, the give-back, fails. The write fails when told.
int g_protectCalls;
BOOL WINAPI RestoreFails(LPVOID address, SIZE_T size, DWORD protection, PDWORD previous) {
  if (++g_protectCalls % 2 == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return RealProtect()(address, size, protection, previous);
}
int g_writeCalls;
BOOL WINAPI WriteFails(HANDLE, LPVOID, LPCVOID, SIZE_T, SIZE_T* written) {
  ++g_writeCalls;
  if (written) *written = 0;
  SetLastError(ERROR_NOACCESS);
  return FALSE;
}

// A page whose protection cannot be given back: a hook that went in stays
// and the patch says the page was left changed; a write that failed as
// well is not tried again on a page we could not restore (each try would
// leave it open once more), and nothing is marked as hooked.
TEST(PatchInPlace, AProtectionThatCannotBeGivenBack) {
  const struct {
    const char* name;
    bool writeFails;
    bool hooked;
    int writes;
  } cases[] = {
      {"the write succeeds", false, true, 0},
      {"the write fails too", true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void** table =
        TableInPage(DeviceTable(kDevice1Length), kDevice1Length, 64, PAGE_READONLY, nullptr);
    void* const original = table[kTexture];
    Fake object(table, {&IID_ID3D11Device1});
    PatchedTable<kDeviceLength> patched = {};
    g_protectCalls = 0;
    g_writeCalls = 0;
    bool reported;
    {
      ImportSwap write("WriteProcessMemory",
                       c.writeFails ? reinterpret_cast<void*>(&WriteFails) : nullptr);
      ASSERT_TRUE(write.found());
      ImportSwap protect("VirtualProtect", reinterpret_cast<void*>(&RestoreFails));
      ASSERT_TRUE(protect.found());
      reported = PatchInPlace(patched, kLayout, &object);
    }
    EXPECT_EQ(reported, c.hooked);
    EXPECT_EQ(patched.state.hooked, c.hooked);
    EXPECT_FALSE(patched.state.protectionRestored);
    EXPECT_EQ(table[kTexture], c.hooked ? reinterpret_cast<void*>(&Hook) : original);
    EXPECT_EQ(g_protectCalls, 2);  // one attempt, one change and its give-back
    EXPECT_EQ(g_writeCalls, c.writes);
  }
}

// Several threads intercept their first devices at the same moment. The
// questions are slow, so that a thread that did not wait for the first
// interception, or for a table to be complete, would lead its object to an
// unfilled table, and threads that each made a table would keep two.
LONG g_levelCalls = 0;
D3D_FEATURE_LEVEL STDMETHODCALLTYPE CountedLevel(ID3D11Device*) {
  InterlockedIncrement(&g_levelCalls);
  return D3D_FEATURE_LEVEL_11_0;
}

struct Racer {
  Fake* object;
  InterceptedInterface* state;
  HANDLE start;
  bool reachedItsMethod;
};

DWORD WINAPI Race(void* parameter) {
  Racer& racer = *static_cast<Racer*>(parameter);
  WaitForSingleObject(racer.start, INFINITE);
  Intercept(*racer.state, kLayout, racer.object);
  // As a host would, at once: the method through the object's table.
  auto* device = racer.object->As<ID3D11Device>();
  racer.reachedItsMethod = device->lpVtbl->GetFeatureLevel(device) == D3D_FEATURE_LEVEL_11_0;
  return 0;
}

TEST(Intercept, OneTableForAnImplementationAcrossThreads) {
  constexpr int kThreads = 8;
  void** table = DeviceTable(kDeviceLength);
  reinterpret_cast<ID3D11DeviceVtbl*>(table)->GetFeatureLevel = &CountedLevel;
  std::vector<Fake> objects(kThreads, Fake(table));
  for (Fake& object : objects) object.questionDelay = 20;
  InterceptedInterface state = {};
  HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<Racer> racers;
  for (Fake& object : objects) racers.push_back({&object, &state, start, false});
  std::vector<HANDLE> threads;
  for (Racer& racer : racers) threads.push_back(CreateThread(nullptr, 0, Race, &racer, 0, nullptr));
  SetEvent(start);
  WaitForMultipleObjects(kThreads, threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  CloseHandle(start);

  // Several threads may measure the table at once; one table is kept.
  EXPECT_EQ(state.tableCount, 1u);
  EXPECT_TRUE(testing::Forwards(objects[0], table));
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(objects[i].lpVtbl, objects[0].lpVtbl);
    EXPECT_TRUE(racers[i].reachedItsMethod);
    EXPECT_EQ(objects[i].refs, 1);
  }
  EXPECT_EQ(g_levelCalls, kThreads);
}

}  // namespace
}  // namespace zorva
