#pragma once

#include <memory>
#include <vector>

#include "common/localization/ILocalizedStringContent.h"

namespace dbc
{

// Takes the progress of a long run as the parts of one localised message.
class ProgressReporter
{
public:
    virtual ~ProgressReporter() = default;
    virtual void progress(const std::vector<std::shared_ptr<utils::ILocalizedStringContent>>& message) = 0;
};

}  // namespace dbc
