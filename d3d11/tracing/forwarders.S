# The forwarders of the tracing's method tables (forwarding_table.h), as
# many as a forwarding table has entries.
#include "d3d11/tracing/forwarding_bound.h"
#include "interposer/thunk.inc"

FORWARDERS Trevan11Forwarders, TREVAN11_FORWARDED_ENTRIES
