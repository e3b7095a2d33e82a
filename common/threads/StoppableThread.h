#pragma once

#include <future>
#include <thread>
#include <utility>

namespace utils
{

// A thread paired with a one-shot stop signal: the thread's function watches the shared future and
// ends when it becomes ready. Destroying or replacing the object signals stop and joins the thread.
class StoppableThread
{
public:
    StoppableThread() = default;

    // Starts `function(stopFuture, args...)`; std::system_error when no thread can be created.
    template <typename Function, typename... Args>
    explicit StoppableThread(Function&& function, Args&&... args)
        : m_stop(),
          m_stopFuture(m_stop.get_future().share()),
          m_thread(std::forward<Function>(function), m_stopFuture, std::forward<Args>(args)...)
    {
    }

    StoppableThread(StoppableThread&& other) noexcept;
    StoppableThread& operator=(StoppableThread&& other) noexcept;
    ~StoppableThread();

    // Sets the stop value; a second request, or one on an empty object, does nothing.
    void requestStop() noexcept;

    bool joinable() const noexcept { return m_thread.joinable(); }
    std::shared_future<int> stopFuture() const { return m_stopFuture; }

private:
    void stopAndJoin() noexcept;

    std::promise<int> m_stop;
    std::shared_future<int> m_stopFuture;
    std::thread m_thread;
};

// A future whose value, 1, is already set: the result of operations that complete at once.
std::future<int> makeReadyFuture();

}  // namespace utils
