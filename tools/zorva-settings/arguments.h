// The command line of the tools, in UTF-8 as paths are everywhere inside.
#pragma once

#include <string>
#include <vector>

namespace zorva::inspector {

/// The arguments in UTF-8. On Windows the narrow argv is in the ANSI code
/// page, which cannot hold every path: the wide command line is converted
/// instead. False when it cannot be. Throws only when out of memory.
bool Utf8Arguments(int argc, char** argv, std::vector<std::string>& args);

}  // namespace zorva::inspector
