// What each interposer does in each runtime mode: one table for the
// libraries and for the tools that explain a settings file to operators.
#pragma once

#include <string>

#include "settings/settings.h"

namespace zorva {

enum class Interposer { D3D11, D3D9 };

enum class Backend {
  Platform,      // straight to the system library
  Tracing,       // through the tracing wrappers, with a per-process log
  CloudLibrary,  // to the cloud runtime library named in the settings
  None,          // nothing bound: the exports answer as for empty slots
};

/// The back end of `interposer` in `mode`. Local is Cloud for Direct3D 11
/// and System for Direct3D 9; Zorva and values outside 0 to 4 bind nothing.
constexpr Backend BackendFor(Interposer interposer, RuntimeMode mode) {
  switch (static_cast<uint32_t>(mode)) {
    case System: return Backend::Platform;
    case Logging: return Backend::Tracing;
    case Cloud: return Backend::CloudLibrary;
    case Local: return interposer == Interposer::D3D11 ? Backend::CloudLibrary : Backend::Platform;
    default: return Backend::None;
  }
}

/// printf pattern of the trace log's name (the process id fills it).
constexpr const char* LogNamePattern(Interposer interposer) {
  return interposer == Interposer::D3D11 ? "ZorvaD3D11_%05d.log" : "ZorvaD3D9_%05d.log";
}

/// The cloud runtime library path that `interposer` loads.
inline const std::string& CloudLibraryPath(Interposer interposer, const Settings& settings) {
  return interposer == Interposer::D3D11 ? settings.d3d11Path : settings.d3d9Path;
}

}  // namespace zorva
