#include "common/http/ReplyLimits.h"

#include "common/config/ConfigurationManager.h"

namespace http
{

namespace
{

// Zero or a negative size would refuse every reply: the default stays.
std::size_t replySize(const utils::ConfigurationManager& configuration, std::string_view path, std::size_t defaultValue)
{
    const std::int64_t value = configuration.getInt64AtPath(path, static_cast<std::int64_t>(defaultValue));
    return value > 0 ? static_cast<std::size_t>(value) : defaultValue;
}

}  // namespace

ReplyLimits readReplyLimits(const utils::ConfigurationManager& configuration, std::string_view headPath,
                            std::string_view bodyPath, ReplyLimits defaults)
{
    return {replySize(configuration, headPath, defaults.headBytes),
            replySize(configuration, bodyPath, defaults.bodyBytes)};
}

}  // namespace http
