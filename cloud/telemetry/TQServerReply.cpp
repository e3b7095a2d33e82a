#include "cloud/telemetry/TQServerReply.h"

#include "common/utils/TextConversion.h"

namespace telemetry
{

void TQServerReply::setContentLength()
{
    for (auto& [name, value] : headers)
        if (utils::equalsIgnoringAsciiCase(name, "Content-Length"))
        {
            value = std::to_string(content.size());
            return;
        }
    headers.emplace_back("Content-Length", std::to_string(content.size()));
}

const std::string* TQServerReply::findHeader(std::string_view name) const
{
    for (const auto& [field, value] : headers)
        if (utils::equalsIgnoringAsciiCase(field, name))
            return &value;
    return nullptr;
}

}  // namespace telemetry
