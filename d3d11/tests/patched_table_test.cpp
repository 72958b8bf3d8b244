// The mechanics of interception, on tables of the test's own: how far the
// first object's table is known to reach and copied, objects of another
// implementation, and first interceptions on several threads at once.
#include "d3d11/tracing/patched_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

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
constexpr size_t kLevel = ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, GetFeatureLevel);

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

TEST(Intercept, CopiesNoFurtherThanTheFirstObjectReaches) {
  // A table that ends at an inaccessible page: copying the longest
  // version's length from it would fault.
  void** table = DeviceTable(kDevice1Length);
  Fake first(table, {&IID_ID3D11Device1});
  PatchedTable<kDeviceLength> patched = {};
  Intercept(patched, kLayout, &first);

  ASSERT_EQ(first.lpVtbl, patched.entries);
  EXPECT_EQ(patched.state.savedTable, table);
  EXPECT_EQ(patched.state.copied, kDevice1Length);
  for (size_t i = 0; i < kDeviceLength; ++i) {
    SCOPED_TRACE(i);
    void* expected = i == kTexture        ? reinterpret_cast<void*>(&Hook)
                     : i < kDevice1Length ? table[i]
                                          : nullptr;
    EXPECT_EQ(patched.entries[i], expected);
  }
  EXPECT_EQ(first.refs, 1);
}

TEST(Intercept, OtherImplementationsKeepTheirOwnTable) {
  void** table = DeviceTable(kDevice1Length);
  Fake first(table, {&IID_ID3D11Device1});
  Fake sameKind(table);
  void** otherTable = DeviceTable(kDeviceLength);
  Fake otherKind(otherTable, {&IID_ID3D11Device5});
  PatchedTable<kDeviceLength> patched = {};

  Intercept(patched, kLayout, &first);
  Intercept(patched, kLayout, &otherKind);
  Intercept(patched, kLayout, &sameKind);
  Intercept(patched, kLayout, &first);  // a second time changes nothing

  EXPECT_EQ(first.lpVtbl, patched.entries);
  EXPECT_EQ(sameKind.lpVtbl, patched.entries);
  EXPECT_EQ(otherKind.lpVtbl, otherTable);
  EXPECT_EQ(patched.state.savedTable, table);
  EXPECT_EQ(patched.state.copied, kDevice1Length);
  EXPECT_EQ(otherKind.questions, 0);  // nothing asked of it, nothing copied
  EXPECT_EQ(sameKind.questions, 0);   // its kind is known already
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
// first object's questions are slow, so that any thread that did not wait
// for the copy would point its object at an unfilled table, or fill the
// table a second time.
LONG g_levelCalls = 0;
D3D_FEATURE_LEVEL STDMETHODCALLTYPE CountedLevel(ID3D11Device*) {
  InterlockedIncrement(&g_levelCalls);
  return D3D_FEATURE_LEVEL_11_0;
}

struct Racer {
  Fake* object;
  PatchedTable<kDeviceLength>* patched;
  HANDLE start;
  bool reachedItsMethod;
};

DWORD WINAPI Race(void* parameter) {
  Racer& racer = *static_cast<Racer*>(parameter);
  WaitForSingleObject(racer.start, INFINITE);
  Intercept(*racer.patched, kLayout, racer.object);
  // As a host would, at once: the method through the object's table.
  auto* level = reinterpret_cast<ID3D11DeviceVtbl*>(racer.object->lpVtbl)->GetFeatureLevel;
  racer.reachedItsMethod = level == &CountedLevel;
  if (racer.reachedItsMethod) level(racer.object->As<ID3D11Device>());
  return 0;
}

TEST(Intercept, TheFirstInterceptionHappensOnceAcrossThreads) {
  constexpr int kThreads = 8;
  void** table = DeviceTable(kDeviceLength);
  reinterpret_cast<ID3D11DeviceVtbl*>(table)->GetFeatureLevel = &CountedLevel;
  std::vector<Fake> objects(kThreads, Fake(table));
  for (Fake& object : objects) object.questionDelay = 20;
  PatchedTable<kDeviceLength> patched = {};
  HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<Racer> racers;
  for (Fake& object : objects) racers.push_back({&object, &patched, start, false});
  std::vector<HANDLE> threads;
  for (Racer& racer : racers) threads.push_back(CreateThread(nullptr, 0, Race, &racer, 0, nullptr));
  SetEvent(start);
  WaitForMultipleObjects(kThreads, threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  CloseHandle(start);

  // One object was asked about every later version, once: one copy.
  LONG questions = 0;
  for (const Fake& object : objects) questions += object.questions;
  EXPECT_EQ(questions, static_cast<LONG>(std::size(kDeviceVersions) - 1));
  EXPECT_EQ(patched.state.savedTable, table);
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(objects[i].lpVtbl, patched.entries);
    EXPECT_TRUE(racers[i].reachedItsMethod);
  }
  EXPECT_EQ(g_levelCalls, kThreads);
  EXPECT_EQ(patched.entries[kLevel], reinterpret_cast<void*>(&CountedLevel));
}

}  // namespace
}  // namespace zorva::d3d11
