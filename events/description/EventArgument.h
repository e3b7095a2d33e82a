#pragma once

// The event arguments sit low enough for the stored records of the data access to hold them.
#include "common/vocabulary/events/EventArgument.h"
