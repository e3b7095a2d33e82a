#pragma once

#include <functional>
#include <memory>
#include <string>

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
class IReporting;

namespace console
{

class ITALISOBrokwire;

}  // namespace console

namespace console
{
class TALISOBrokwireDispatcher;
struct TalisoDispatcherSettings;
}  // namespace console

namespace console
{

// Makes the console client the dispatcher drives; it may throw when the console's library cannot be loaded.
using TalisoClientFactory =
    std::function<std::unique_ptr<ITALISOBrokwire>(const TalisoDispatcherSettings&, IReporting&)>;

// Reads the on-premises connector's settings, logs them (the password never) and starts the dispatcher, whose
// waits and retries run on `time`.
// Errors of the client's creation and of the worker thread's start propagate.
std::unique_ptr<TALISOBrokwireDispatcher> createMendrixConnector(IReporting& reporting,
                                                                 const utils::ConfigurationManager& configuration,
                                                                 const std::string& serverBaseUrl,
                                                                 utils::ITimeSource& time,
                                                                 const TalisoClientFactory& clientFactory);

// The same with the console's own server library, loaded from the program's folder.
std::unique_ptr<TALISOBrokwireDispatcher> createMendrixConnector(IReporting& reporting,
                                                                 const utils::ConfigurationManager& configuration,
                                                                 const std::string& serverBaseUrl,
                                                                 utils::ITimeSource& time);

}  // namespace console
