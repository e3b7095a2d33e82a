#include "common/threadpool/ThreadPool.h"

namespace threadpool_detail
{

void traceQueueInsertion(std::uint32_t, const char*) noexcept
{
}

}  // namespace threadpool_detail
