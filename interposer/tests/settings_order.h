// What the static objects of the settings-order test saw when they were
// built, one record per file, read by its main.
#pragma once

#include "settings/settings.h"

namespace zorva {

struct OrderWitness {
  const char* file;
  RuntimeMode mode;        // the mode the accessor gave during static construction
  const Settings* record;  // the accessor's record then
};

extern const OrderWitness g_builtBefore;  // a file linked before the accessor's
extern const OrderWitness g_builtAfter;   // a file linked after it

}  // namespace zorva
