// How many entries a forwarding table has (forwarding_table.h says why),
// for the C++ code and the forwarders' assembly alike.
#pragma once

#define TREVAN11_FORWARDED_ENTRIES 1024
