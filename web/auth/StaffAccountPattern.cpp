#include "web/auth/StaffAccountPattern.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"

namespace web
{

std::shared_ptr<const boost::regex> readStaffAccountPattern(IReporting& reporting,
                                                            const utils::ConfigurationManager& configuration,
                                                            const char* path, const char* defaultPattern)
{
    const std::optional<std::string> text = configuration.findStringAtPath(path);
    try
    {
        return std::make_shared<const boost::regex>(text ? *text : std::string(defaultPattern), boost::regex::perl);
    }
    catch (const std::exception& e)
    {
        reporting.debug("Unable to use {} configuration value. {}", path, e.what());
        throw std::runtime_error(std::string("Unable to configure ") + path);
    }
}

}  // namespace web
