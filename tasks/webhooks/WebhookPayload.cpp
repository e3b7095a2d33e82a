#include "tasks/webhooks/WebhookPayload.h"

#include <array>

namespace webhooks
{
namespace
{

struct KindTexts
{
    std::string_view eventType;
    std::string_view noun;
};

constexpr std::array<KindTexts, 4> kKindTexts = {{
    {"incident_created", "created incident"},
    {"incident_updated", "updated incident"},
    {"detection_created", "created detection"},
    {"detection_updated", "updated detection"},
}};

}  // namespace

std::string_view eventTypeText(EventKind kind)
{
    return kKindTexts.at(static_cast<std::size_t>(kind)).eventType;
}

std::string_view detailNoun(EventKind kind)
{
    return kKindTexts.at(static_cast<std::size_t>(kind)).noun;
}

}  // namespace webhooks
