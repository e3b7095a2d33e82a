#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "events/description/AdditionalHashes.h"
#include "events/description/EventTextGenerator.h"

namespace events
{

// Renders like EventTextGenerator and also keeps, per event id, the hashes of the module that an
// open-process, module load, module drop, WMI or code-injection event concerns. The first event of an
// id wins.
class DetectionsTelemetryEventsGenerator : public EventTextGenerator
{
public:
    explicit DetectionsTelemetryEventsGenerator(std::vector<EventText>& output);

    // What the read collected; the caller moves it out afterwards.
    std::unordered_map<std::int64_t, AdditionalHashes>& additionalHashes() noexcept { return m_additionalHashes; }

private:
    bool visitOpenProcessEvent(const OpenProcessEvent* event) override;
    bool visitDllLoadEvent(const DllLoadEvent* event) override;
    bool visitModuleDropEvent(const ModuleDropEvent* event) override;
    bool visitWmiExecutionEvent(const WmiExecutionEvent* event) override;
    bool visitWmiQueryEvent(const WmiQueryEvent* event) override;
    bool visitCodeInjectionEvent(const CodeInjectionEvent* event) override;

    void remember(std::int64_t eventId, const utils::UniqueModuleIdentifier& first,
                  const utils::UniqueModuleIdentifier& second = {});

    std::unordered_map<std::int64_t, AdditionalHashes> m_additionalHashes;
};

}  // namespace events
