#include "web/server/HttpTrafficCounters.h"

namespace web
{

std::atomic<std::uint64_t> HttpTrafficCounters::receivedBodyBytes{0};
std::atomic<std::uint64_t> HttpTrafficCounters::sentReplyBytes{0};

}  // namespace web
