// The mechanics of interception, on tables of the test's own: how far the
// first object's table is known to reach, which objects share a forwarding
// table, objects of another implementation, the bound on tables, hooking in
// place, and first interceptions on several threads at once.
#include "d3d11/tracing/patched_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "d3d11/tracing/forwarding_table.h"
#include "fake_com.h"

namespace zorva::d3d11 {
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
  objects.reserve(kMaxForwardingTables + 1);
  for (size_t i = 0; i <= kMaxForwardingTables; ++i) {
    objects.emplace_back(DeviceTable(3));
    Intercept(state, kLayout, &objects.back());
  }
  EXPECT_EQ(state.tableCount, kMaxForwardingTables);
  EXPECT_NE(ForwardingTableOf(&objects[kMaxForwardingTables - 1]), nullptr);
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
}  // namespace zorva::d3d11
