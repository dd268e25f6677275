// The probe's replacement allocation operators for this test executable.
#include "support/allocation_probe.h"

ZEM_ALLOCATION_PROBE_OPERATORS
