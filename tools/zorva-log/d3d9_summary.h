// What a Direct3D 9 call log ("Cloud/Log/Calls" in Trevan9) shows beyond
// the lines both libraries' logs share: the devices made and which of
// them presented (games make a probe device first and release it), the
// resets and what the lost-device checks reported. Portable.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::logview {

struct LogLine;

struct D3D9Summary {
  struct Device {
    std::string pointer;  ///< as the creation's line shows it
    std::string method;   ///< "IDirect3D9::CreateDevice", "IDirect3D9Ex::CreateDeviceEx"
    uint64_t line = 0;    ///< the creation's line
    uint64_t presents = 0;
  };
  /// In the order of their creations; a failed creation makes none.
  std::vector<Device> devices;
  /// Presents of a device that no creation's line showed (made before the
  /// selection's calls were logged, or by a line cut off).
  uint64_t presentsOfUnknownDevices = 0;
  /// IDirect3DSwapChain9::Present lines: frames of an implicit or an
  /// additional swap chain.
  uint64_t swapChainPresents = 0;
  uint64_t resets = 0;
  /// Failed resets by what they showed ("0x8876086C D3DERR_INVALIDCALL").
  std::map<std::string, uint64_t> failedResets;
  /// What TestCooperativeLevel and CheckDeviceState changed to, by result:
  /// a line is written per change, so these count the changes.
  std::map<std::string, uint64_t> deviceStates;
  uint64_t scenes = 0;
  uint64_t markers = 0;

  /// Whether the log showed any call of Direct3D 9.
  bool any() const { return seen; }
  bool seen = false;
};

/// Reads one parsed line (of any form) as number `line` of the log.
void ReadD3D9Line(const LogLine& parsed, uint64_t line, D3D9Summary& out);

/// The text output's lines for it ("Direct3D 9:", ...); empty when the log
/// showed no Direct3D 9 call. `label` formats a line as the text does.
std::string D3D9Text(const D3D9Summary& summary,
                     std::string (*label)(const std::string& name, const std::string& text));

}  // namespace zorva::logview
