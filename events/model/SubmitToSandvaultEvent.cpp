#include "events/model/SubmitToSandvaultEvent.h"

#include "events/model/EventDefinition.h"

#include <openssl/sha.h>

#include <vector>

namespace events
{

SubmitToSandvaultEvent::SubmitToSandvaultEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule,
                                               std::int32_t target, utils::UniqueModuleIdentifier module)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule)), target(target), module(std::move(module))
{
}

VQ_DEFINE_EVENT_OPERATIONS(SubmitToSandvaultEvent)

SubmissionHashKey computeSubmissionHashKey(const utils::UniqueModuleIdentifier& module, std::u16string_view text)
{
    std::vector<std::uint8_t> input;
    input.reserve(3 + 20 + 32 + text.size());
    input.push_back(module.sha1 ? 1 : 0);
    if (module.sha1)
    {
        input.insert(input.end(), module.sha1->begin(), module.sha1->end());
    }
    input.push_back(module.sha256 ? 1 : 0);
    if (module.sha256)
    {
        input.insert(input.end(), module.sha256->begin(), module.sha256->end());
    }
    input.push_back(text.empty() ? 0 : 1);
    // Agents hash only the first half of the text's UTF-16LE bytes (one byte per character); the
    // key must match theirs, so the server does the same.
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t unit = text[i / 2];
        input.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? unit & 0xFF : unit >> 8));
    }

    SubmissionHashKey key{};
    SHA256(input.data(), input.size(), key.data());
    return key;
}

}  // namespace events
