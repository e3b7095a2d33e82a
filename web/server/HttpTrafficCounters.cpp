#include "web/server/HttpTrafficCounters.h"

std::atomic<std::uint64_t> HttpTrafficCounters::receivedBodyBytes{0};
std::atomic<std::uint64_t> HttpTrafficCounters::sentReplyBytes{0};
