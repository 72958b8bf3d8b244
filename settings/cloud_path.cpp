#include "settings/cloud_path.h"

#include <vector>

namespace zorva {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasDrive(const std::string& path) {
  const char c = path.size() >= 2 ? path[0] : '\0';
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

// A path split at its root: "C:", "\\server\share" or "" (rooted on no
// named drive, or relative), whether the rest starts at that root, and the
// rest.
struct Split {
  std::string root;
  bool rooted = false;
  std::string rest;
};

Split split(const std::string& path) {
  Split s;
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    // \\server\share: the share is the root, as ".." cannot leave it.
    size_t end = 2;
    for (int part = 0; part < 2; ++part) {
      while (end < path.size() && !isSeparator(path[end])) ++end;
      if (part == 0 && end < path.size()) ++end;
    }
    s.root = path.substr(0, end);
    s.rooted = true;
    s.rest = path.substr(end);
  } else if (hasDrive(path)) {
    s.root = path.substr(0, 2);
    s.rooted = path.size() > 2 && isSeparator(path[2]);
    s.rest = path.substr(2);
  } else {
    s.rooted = !path.empty() && isSeparator(path[0]);
    s.rest = path;
  }
  return s;
}

// root + "\" + the components of `rest` with "." and ".." folded.
std::string join(const std::string& root, const std::string& rest) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    const std::string part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = root;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  for (const std::string& part : parts) out += "\\" + part;
  if (parts.empty()) out += "\\";
  return out;
}

}  // namespace

std::string ResolveCloudLibraryPath(const std::string& exeFolder, const std::string& settingPath) {
  if (settingPath.empty()) return {};
  if (settingPath.rfind("\\\\?\\", 0) == 0 || settingPath.rfind("\\\\.\\", 0) == 0)
    return settingPath;

  const Split setting = split(settingPath);
  if (!setting.root.empty() && setting.rooted) return join(setting.root, setting.rest);
  if (!setting.root.empty()) return {};  // C:x
  if (exeFolder.empty()) return {};

  const Split folder = split(exeFolder);
  if (setting.rooted) return join(folder.root, setting.rest);
  return join(folder.root, folder.rest + "\\" + setting.rest);
}

}  // namespace zorva
