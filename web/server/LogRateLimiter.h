#pragma once

// The limiter moved to common/reporting so that lower libraries can throttle their own lines; this
// name stays for code written against the old place.
#include "common/reporting/LogRateLimiter.h"
