#include "common/threads/IBackgroundTask.h"

namespace utils
{

IBackgroundTask::~IBackgroundTask() noexcept(false)
{
    // std::thread::join refuses the thread's own id with resource_deadlock_would_occur, which is what
    // a job destroyed from its own thread must see.
    if (m_thread.joinable())
        m_thread.join();
}

}  // namespace utils
