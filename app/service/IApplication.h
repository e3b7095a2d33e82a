#pragma once

#include <functional>

namespace service
{

// Why the application is being stopped. Only a final stop ends the process-wide stop event, which is never
// undone: a pause must leave it clear, or every database retry and throttle wait after the continue would end
// at once.
enum class StopKind
{
    Final,
    Pause,
};

// What the service and the command line need of the application: it is created initialised, may be started
// and stopped any number of times, and is torn down by the holder.
class IApplication
{
public:
    virtual ~IApplication() = default;

    // False at once when not initialised or already running; otherwise starts the components, calls onStarted
    // (when given) once the secure web listener is up, and answers whether everything started.
    virtual bool start(std::function<void()> onStarted) = 0;
    // Nothing when not running; otherwise stops the components in reverse order. A final stop sets the
    // process-wide stop event, a pause does not.
    virtual void stop(StopKind kind) = 0;
    // Before destruction: removes the module update task, unloads the modules and clears the process-wide
    // module message handler.
    virtual void releaseModules() = 0;
};

}  // namespace service
