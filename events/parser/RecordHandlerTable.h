#pragma once

#include <array>

namespace pbEvents
{
class Event;
}

namespace events
{
class IRecordContext;

// The handlers of the bundle's record kinds, by the number of the Event union's case. A handler gives
// true for a record it took and false for one it refused (after logging why); the walk goes on either
// way. Each family of records registers its handlers in a function of its own file.
class RecordHandlerTable
{
public:
    using Handler = bool (*)(IRecordContext& context, const pbEvents::Event& record);
    static constexpr int kCaseCount = 91;

    void add(int caseNumber, Handler handler);
    // nullptr for a case without a handler.
    Handler find(int caseNumber) const noexcept;

private:
    std::array<Handler, kCaseCount> m_handlers{};
};

}  // namespace events
