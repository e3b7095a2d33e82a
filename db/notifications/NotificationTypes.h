#pragma once

// The notification kinds and states are stored values, so the data access defines them.
#include "db/access/NotificationRecords.h"

namespace web
{}  // namespace web
