// The one definition of the allocation probe's operators in this test executable.
#include "support/allocation_probe.h"

ZEM_ALLOCATION_PROBE_OPERATORS
