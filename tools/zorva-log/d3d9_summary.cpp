/*
 * Gathers Direct3D 9 facts from parsed log lines and formats them as text. ReadD3D9Line is called
 * line by line and adds to one D3D9Summary; D3D9Text turns the finished summary into labelled
 * lines. Lines must come in log order, because a present is credited to a device recorded by an
 * earlier creation line.
 */
#include "d3d9_summary.h"

#include "log_summary.h"

namespace zorva::logview {
namespace {

// substr stops at the end of the text, so a text shorter than the prefix compares unequal instead
// of reading past it.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The first argument of a line: the device of a present.
std::string_view FirstArgument(std::string_view args) { return args.substr(0, args.find(',')); }

// The text after "= " of a result: "0x88760868 D3DERR_DEVICELOST".
std::string ResultOf(const LogLine& parsed) { return std::string(parsed.failure); }

// Gives "1 frame" but "0 frames" and "2 frames".
std::string Counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void ReadD3D9Line(const LogLine& parsed, uint64_t line, D3D9Summary& out) {
  if (parsed.form == LogLine::Form::Entry) {
    // As a prefix this takes Direct3DCreate9Ex as well.
    if (StartsWith(parsed.name, "Direct3DCreate9")) out.seen = true;
    if (StartsWith(parsed.name, "D3DPERF_")) {
      out.seen = true;
      ++out.markers;
    }
    return;
  }
  // The interface test keeps out methods of the same name elsewhere, such as
  // IDXGISwapChain::Present.
  if (parsed.form != LogLine::Form::Method || !StartsWith(parsed.iface, "IDirect3D")) return;
  out.seen = true;
  const std::string_view method = parsed.method;
  // The prefixes cover IDirect3D9Ex and CreateDeviceEx too. IDirect3DDevice9 does not match, as a
  // "D" follows "IDirect3D" there.
  if (StartsWith(parsed.iface, "IDirect3D9") && StartsWith(method, "CreateDevice")) {
    if (parsed.hasResult && !parsed.nullResult && parsed.failure.empty()) {
      // The pointer after " -> ": the last word before any failure.
      out.devices.push_back({std::string(parsed.result), std::string(parsed.name), line, 0});
    }
  } else if (method == "Present" || method == "PresentEx") {
    // Failed presents are left out of these counts, for devices and swap chains alike.
    if (!parsed.failure.empty()) return;
    if (StartsWith(parsed.iface, "IDirect3DSwapChain9")) {
      ++out.swapChainPresents;
      return;
    }
    // Devices are matched by the pointer's text, not its value, so "0x1A, NULL" finds only a
    // device recorded as "0x1A".
    const std::string_view device = FirstArgument(parsed.args);
    // The latest device at that address: a probe's may have been reused.
    for (auto it = out.devices.rbegin(); it != out.devices.rend(); ++it) {
      if (it->pointer == device) {
        ++it->presents;
        return;
      }
    }
    ++out.presentsOfUnknownDevices;
  } else if (method == "Reset" || method == "ResetEx") {
    ++out.resets;
    if (!parsed.failure.empty()) ++out.failedResets[ResultOf(parsed)];
  } else if (method == "TestCooperativeLevel" || method == "CheckDeviceState") {
    // A line without a failure is counted under "?", so a return to a good state shows up in the
    // same table.
    ++out.deviceStates[parsed.failure.empty() ? std::string("?") : ResultOf(parsed)];
  } else if (method == "BeginScene") {
    ++out.scenes;
  }
}

std::string D3D9Text(const D3D9Summary& s,
                     std::string (*label)(const std::string& name, const std::string& text)) {
  if (!s.any()) return {};
  std::string out;
  std::string devices = Counted(s.devices.size(), "device", "devices") + " made";
  for (size_t i = 0; i < s.devices.size(); ++i) {
    const D3D9Summary::Device& d = s.devices[i];
    // Devices are numbered from 1 in creation order, and the line number tells apart two that had
    // the same address.
    devices += (i ? "; " : ": ") + std::string("#") + std::to_string(i + 1) + " " + d.pointer +
               " (line " + std::to_string(d.line) + ") " +
               (d.presents ? "presented " + Counted(d.presents, "frame", "frames")
                           : std::string("presented nothing"));
  }
  if (s.presentsOfUnknownDevices) {
    devices += "; " + Counted(s.presentsOfUnknownDevices, "present", "presents") +
               " of a device no line made";
  }
  out += label("D3D9 devices:", devices);
  if (s.swapChainPresents) {
    out += label("D3D9 swap chains:",
                 Counted(s.swapChainPresents, "frame", "frames") + " of their own Present");
  }
  std::string resets = std::to_string(s.resets);
  // The failed total comes before its breakdown: 3 resets with 2 failures of one kind read "3, 2
  // failed (<result>: 2)". The first number includes the failures.
  uint64_t failed = 0;
  for (const auto& [result, count] : s.failedResets) failed += count;
  resets += ", " + std::to_string(failed) + " failed";
  for (const auto& [result, count] : s.failedResets) {
    resets += " (" + result + ": " + std::to_string(count) + ")";
  }
  out += label("D3D9 resets:", resets);
  std::string states = s.deviceStates.empty() ? std::string("never reported lost") : "";
  for (const auto& [result, count] : s.deviceStates) {
    states += (states.empty() ? "" : ", ") + result + " " + Counted(count, "time", "times");
  }
  out += label("D3D9 lost state:", states);
  out += label("D3D9 scenes:", std::to_string(s.scenes) + " begun; " +
                                   Counted(s.markers, "marker call", "marker calls"));
  return out;
}

}  // namespace zorva::logview
