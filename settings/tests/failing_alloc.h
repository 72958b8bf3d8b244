// A heap that can be told to fail, for showing what the settings loader
// does when an allocation fails in the middle of its work.
#pragma once

namespace zorva::testing {

/// From now on the first `allowed` allocations succeed and every later one
/// fails (operator new throws std::bad_alloc, nothrow forms give null).
void FailAllocationsAfter(long allowed);
/// Back to a heap that never fails; true when an allocation failed since
/// FailAllocationsAfter.
bool StopFailingAllocations();

}  // namespace zorva::testing
