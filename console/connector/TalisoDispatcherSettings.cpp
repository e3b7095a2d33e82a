/*
 * Builds the on-premises connector's settings on top of the shared connection settings, renders
 * them as text, and looks up the console agent's instance id in the machine registry. The id is
 * not fetched by the settings themselves: the caller passes an identity in, and it is stored as
 * given. Missing keys fall back to defaults, while a failed id lookup shows up only as a nil UUID.
 */
#include "console/connector/TalisoDispatcherSettings.h"

#include <filesystem>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/MachineRegistry.h"
#include "platform/Registry.h"

namespace console
{

TalisoDispatcherSettings TalisoDispatcherSettings::read(const utils::ConfigurationManager& configuration,
                                                        const std::string& serverBaseUrl,
                                                        const boost::uuids::uuid& serverIdentity)
{
    TalisoDispatcherSettings settings;
    // Must come before the test of enableLogging below, which is one of the inherited fields
    // filled here.
    static_cast<TalisoConnectionSettings&>(settings) = TalisoConnectionSettings::read(configuration, serverBaseUrl);
    settings.vqServerUuid = serverIdentity;
    // With logging off the directory stays unset, which is how a reader of the settings tells that
    // no library log is wanted.
    if (settings.enableLogging)
    {
        const std::filesystem::path defaultDirectory = configuration.appDataDirectory(true) / "Logs" / "Brokwire";
        settings.libraryLogDirectory =
            configuration.getStringAtPath("TalisoServer.DllLogPath", defaultDirectory.string());
    }
    settings.verifyCerts = configuration.getBoolAtPath("TalisoServer.VerifyCert", true);
    // The console's own certificate store wins over the server-wide one; the value found is taken
    // without a test for emptiness.
    if (std::optional<std::string> own = configuration.findPathAtPath("TalisoServer.CaStorePath"))
        settings.certsPath = *own;
    else
        settings.certsPath = configuration.getPathAtPath("Server.CaStorePath", "ca");
    settings.isDomainUser = configuration.getBoolAtPath("TalisoServer.DomainAuth", false);
    settings.maxDisconnnectWait =
        configuration.getDurationAtPath("TalisoServer.MaxDisconnnectWait", std::chrono::seconds(10));
    settings.disconnnectWaitStep =
        configuration.getDurationAtPath("TalisoServer.DisconnnectWaitStep", std::chrono::milliseconds(200));
    return settings;
}

std::string TalisoDispatcherSettings::toString() const
{
    // The step is printed in milliseconds because its 200 ms default would show as 0 in whole
    // seconds. The library log directory is not part of the text.
    return fmt::format("{} vqServerUuid='{}' verifyCerts={} certsPath='{}' isDomainUser={} maxDisconnnectWait={}s "
                       "disconnnectWaitStep={}ms",
                       TalisoConnectionSettings::toString(), boost::uuids::to_string(vqServerUuid), verifyCerts,
                       certsPath, isDomainUser,
                       std::chrono::duration_cast<std::chrono::seconds>(maxDisconnnectWait).count(),
                       std::chrono::duration_cast<std::chrono::milliseconds>(disconnnectWaitStep).count());
}

// Does not let a std::exception out, so callers have to test the result for nil instead of
// catching.
boost::uuids::uuid readConsoleAgentInstanceId()
{
    try
    {
        const std::shared_ptr<platform::Registry> registry = utils::getMachineRegistry();
        if (!registry)
            return {};
        const std::optional<std::string> text =
            registry->readString("SOFTWARE\\Korvan\\Taliso\\Agent\\CurrentVersion\\Info", "ProductInstanceID");
        if (!text)
            return {};
        // The generator throws on malformed text; the handler below turns that into nil.
        return boost::uuids::string_generator()(*text);
    }
    catch (const std::exception&)
    {
        return {};  // a text that is not a UUID, or an unreadable registry file
    }
}

}  // namespace console
