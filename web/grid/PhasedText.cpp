#include "web/grid/PhasedText.h"

#include <boost/algorithm/string/trim.hpp>

namespace json_generator
{

const std::string* PhasedText::part(SessionPhase phase) const noexcept
{
    switch (phase)
    {
    case SessionPhase::SelectIntoSession:
    case SessionPhase::SelectIntoSessionCount:
    case SessionPhase::ApplyAction:
        return &selectPart;
    case SessionPhase::FetchUsingSession:
        return &fetchPart;
    default:
        return nullptr;
    }
}

std::string* PhasedText::part(SessionPhase phase) noexcept
{
    return const_cast<std::string*>(static_cast<const PhasedText*>(this)->part(phase));
}

std::string PhasedText::text(SessionPhase phase) const
{
    const std::string* phasePart = part(phase);
    if (phasePart == nullptr)
        return {};
    std::string joined = base;
    joined += ' ';
    joined += *phasePart;
    boost::algorithm::trim(joined);
    return joined;
}

bool PhasedText::present(SessionPhase phase) const noexcept
{
    const std::string* phasePart = part(phase);
    return phasePart != nullptr && (!base.empty() || !phasePart->empty());
}

}  // namespace json_generator
