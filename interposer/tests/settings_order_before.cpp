// A static object of another file, built during static construction, that
// asks for the settings: whichever way the toolchain orders the files, one
// of the two witnesses is built before the accessor's own file.
#include "interposer/library_main.h"
#include "interposer/tests/settings_order.h"

namespace zorva {

const OrderWitness g_builtBefore = {__FILE__, LibrarySettings().mode, &LibrarySettings()};

}  // namespace zorva
