#pragma once

#include <cstdint>
#include <memory>

namespace events
{

class IState;

// A component whose state the client state manager keeps between runs.
class IStatefulComponentBase
{
public:
    virtual ~IStatefulComponentBase() = default;
    // The same for every component of one type, different between types.
    virtual std::uint64_t stateKind() const = 0;
    // Empty when the component has none.
    virtual std::shared_ptr<IState> getState() = 0;
    // A state of a kind the component does not use is ignored.
    virtual void setState(std::shared_ptr<IState> state) = 0;
};

}  // namespace events
