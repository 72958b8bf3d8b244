// What the Direct3D 11 tracing chooses for its interfaces' interception,
// on objects of the tests' own making: the room its contexts keep for
// immediate ones and the name the log gives a context left untraced, and
// the mark of a factory, which only a factory whose table took the hooks
// gets. The interception itself is tested beside it (interception/tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "d3d11/tracing/context.h"
#include "d3d11/tracing/device.h"
#include "d3d11/tracing/factory.h"
#include "interception/tests/debugger_lines.h"
#include "interception/tests/fake_com.h"
#include "interception/tests/test_log.h"

namespace zorva::d3d11 {
namespace {

using testing::EndLog;
using testing::Entries;
using testing::Fake;
using testing::FakeTable;
using testing::StartLog;

void Unexpected() { ADD_FAILURE() << "a method the test did not set was called"; }
void* const kUnexpected = reinterpret_cast<void*>(&Unexpected);

ID3D11DeviceContextVtbl* ContextTable() {
  return FakeTable<ID3D11DeviceContextVtbl, ID3D11DeviceContext>(kContextLength, kUnexpected);
}

ID3D11DeviceVtbl* DeviceTable(size_t length = kDeviceLength) {
  return FakeTable<ID3D11DeviceVtbl, ID3D11Device>(length, kUnexpected);
}

ULONG Release(void* object) {
  auto* unknown = static_cast<IUnknown*>(object);
  return unknown->lpVtbl->Release(unknown);
}

// Objects without an owner that never end fill the tables up to the room
// kept for immediate contexts: the next one runs untraced, the log says so
// (each time) and so does the debugger output (once), and an immediate
// context still has a table.
TEST(Bound, ImmediateContextsKeepRoomAndTheLogSaysWhoRunsUntraced) {
  std::vector<std::unique_ptr<Fake>> deferred;
  Fake* untraced = nullptr;
  const testing::DebuggerLines notes;
  StartLog();
  for (size_t i = 0; i <= kTablesPerInterface && !untraced; ++i) {
    deferred.push_back(std::make_unique<Fake>(Entries(ContextTable())));
    InterceptContext(deferred.back()->As<ID3D11DeviceContext>());
    if (!ForwardingTableOf(deferred.back().get())) untraced = deferred.back().get();
  }
  const std::string log = EndLog();
  ASSERT_NE(untraced, nullptr);
  EXPECT_LE(deferred.size(), kTablesPerInterface - kImmediateContextRoom + 1);
  // The log prints pointers in upper case, as many digits as a pointer has.
  char line[128];
  std::snprintf(line, sizeof line,
                "ID3D11DeviceContext %0*llX runs untraced: no forwarding table is free\r\n",
                static_cast<int>(2 * sizeof(void*)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(untraced)));
  EXPECT_EQ(log, line);
  EXPECT_EQ(notes.Count("is left untraced: no forwarding table is free"), 1)
      << ::testing::PrintToString(notes.Lines());

  Fake device(Entries(DeviceTable()));
  Fake immediate(Entries(ContextTable()));
  InterceptContext(immediate.As<ID3D11DeviceContext>(), &device);
  EXPECT_NE(ForwardingTableOf(&immediate), nullptr);
  for (auto& object : deferred) Release(object.get());
}

// A factory whose table lies in a read-only view of a section: its
// protection cannot be made writable, so nothing is written, and the
// factory is not marked as intercepted.
TEST(InterceptFactory, ATableThatCannotBeWrittenLeavesTheFactoryUnmarked) {
  const size_t length = ZORVA_TABLE_LENGTH(IDXGIFactoryVtbl);
  auto* factoryTable = FakeTable<IDXGIFactoryVtbl, IDXGIFactory>(length, kUnexpected);
  factoryTable->SetPrivateData = testing::FakeSetPrivateData<IDXGIFactory>;
  factoryTable->GetPrivateData = testing::FakeGetPrivateData<IDXGIFactory>;
  void* const* source = Entries(factoryTable);
  const testing::DebuggerLines notes;
  HANDLE section =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
  ASSERT_NE(section, nullptr);
  auto** filled = static_cast<void**>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 4096));
  ASSERT_NE(filled, nullptr);
  std::copy(source, source + length, filled);
  auto** table = static_cast<void**>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, 4096));
  ASSERT_NE(table, nullptr);
  DWORD previous;
  ASSERT_FALSE(VirtualProtect(table, sizeof(void*), PAGE_READWRITE, &previous));
  Fake object(table);
  InterceptFactory(object.As<IDXGIFactory>());
  EXPECT_FALSE(IsInterceptedFactory(object.As<IDXGIFactory>()));
  EXPECT_FALSE(g_factoryTable.state.hooked);
  EXPECT_EQ(table[ZORVA_METHOD_INDEX(IDXGIFactoryVtbl, CreateSwapChain)],
            source[ZORVA_METHOD_INDEX(IDXGIFactoryVtbl, CreateSwapChain)]);
  // Said on the debugger output, once for the hook.
  EXPECT_EQ(notes.Count("cannot be written: its objects run untraced"), 1)
      << ::testing::PrintToString(notes.Lines());
  UnmapViewOfFile(table);
  UnmapViewOfFile(filled);
  CloseHandle(section);
}

}  // namespace
}  // namespace zorva::d3d11
