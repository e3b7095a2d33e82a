#pragma once

namespace vq::server::connect_integration
{

// The connect API's server as the application sees it: started last, once the listeners run, and
// stopped right after them.
class IService
{
public:
    virtual ~IService() = default;
    // Serves the API; a second start changes nothing. Throws when the configured certificate cannot be
    // loaded; a listening address the library cannot bind is logged and leaves the API unserved.
    virtual void start() = 0;
    // Waits for the calls in progress, then stops serving. Never throws.
    virtual void stop() = 0;
};

}  // namespace vq::server::connect_integration
