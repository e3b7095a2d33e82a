#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/service/IServerAssembly.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace application
{

// The stand-by web server while the database cannot be reached: on the web console's HTTPS listener it
// answers every GET and POST, whatever the path, with one page from the web root. It starts serving when
// constructed; a server that cannot start is logged and the object exists all the same.
class DummyApplication : public service::IStandbyServer
{
public:
    DummyApplication(IReporting& reporting, const utils::ConfigurationManager& configuration, std::string pageName);
    ~DummyApplication() override;
    DummyApplication(const DummyApplication&) = delete;
    DummyApplication& operator=(const DummyApplication&) = delete;

    void stop() override;

    // The port it listens on; 0 when it does not run.
    std::uint16_t port() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace application
