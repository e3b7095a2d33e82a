#pragma once

#include <string_view>

namespace application
{

// Told the name of each initialisation step as it begins. An exception thrown here ends the initialisation
// as if the step itself had thrown it.
class IInitialisationObserver
{
public:
    virtual ~IInitialisationObserver() = default;
    virtual void onStep(std::string_view step) = 0;
};

}  // namespace application
