// Stand-ins for a runtime written in C++ (cpp_standins.cpp), as DXVK's
// objects are: classes whose first virtual functions are the interface's
// methods, in its order, followed by functions of the class's own in the
// same method table (a virtual destructor, which Release reaches with
// `delete this`, and one far past the interface's end), which the class
// calls through the object's own table pointer. Seen from here only as
// COM pointers, so that the interception tests keep the platform headers'
// C view.
#pragma once

#include <windows.h>

#include <cstddef>

namespace zorva::testing {

enum class CppKind { Factory, SwapChain, Device, Context, ContextFirstVersion };

/// How far past the interface's methods the far function lies.
inline constexpr size_t kFarDistance = 300;

/// The method-table positions a stand-in's class gives the methods that
/// the tests call, checked against the platform headers' order in
/// forwarding_test.cpp (this file cannot see the headers' C view).
struct CppLayout {
  size_t length;    // the interface's methods; the class's own come after
  size_t hooked;    // the method the tests' layout hooks
  size_t unhooked;  // one it does not
};
/// IDXGIFactory7: CreateSwapChain hooked, MakeWindowAssociation not.
inline constexpr CppLayout kCppFactory = {32, 10, 8};
/// IDXGISwapChain4: Present hooked, GetLastPresentCount not.
inline constexpr CppLayout kCppSwapChain = {41, 8, 17};
/// ID3D11Device5: CreateBuffer hooked, GetFeatureLevel not.
inline constexpr CppLayout kCppDevice = {69, 3, 37};
/// ID3D11DeviceContext4: Draw hooked, VSSetShader not.
inline constexpr CppLayout kCppContext = {149, 13, 11};
/// ID3D11DeviceContext alone.
inline constexpr CppLayout kCppContextFirstVersion = {115, 13, 11};
/// The factory's private data, where a tracing may mark it.
inline constexpr size_t kCppSetPrivateData = 3, kCppGetPrivateData = 5;

/// What the stand-ins' functions saw last.
struct CppCall {
  const char* function = nullptr;  // "hooked", "unhooked", "far", "destroyed"
  const void* self = nullptr;
  uintptr_t args[3] = {};
};
extern CppCall g_cppCall;

/// Where the stand-in's class really has them, from its member pointers:
/// the interface's length (the far function's position less
/// kFarDistance), the hooked and the unhooked method.
CppLayout PositionsOf(CppKind kind);

/// A new stand-in of `kind`, with one reference, answering every version
/// of its interface (ContextFirstVersion: the first only). Destroyed by its
/// last Release.
void* MakeCppStandIn(CppKind kind);

/// Calls the stand-in's far function through its table pointer, as the
/// implementation itself would (a C++ virtual call: on 32-bit the object
/// goes in ecx); answers what it answers.
int CallFar(CppKind kind, void* object, int value);

}  // namespace zorva::testing
