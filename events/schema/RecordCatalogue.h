#pragma once

#include <array>
#include <span>
#include <string_view>

namespace bundle
{

// What the reader does with a case of the Event union.
enum class RecordRole
{
    State,      // sets the time base, the current process or the next alarm's UUID; yields no event
    Record,     // read by its rules and yields events
    Unhandled,  // in the schema but not read: reported once as an unknown record type
    EndMarker,  // eventTypeMax, never sent: passed over without a report
};

// One case of the Event union: its number, field, record message and the event classes it yields,
// in delivery order (the second only for records that first tie a module to the process).
struct RecordCase
{
    int number;
    std::string_view field;
    std::string_view recordMessage;
    RecordRole role;
    std::string_view firstEvent;
    std::string_view secondEvent;
    bool definesProcess;
};

class RecordCatalogue
{
public:
    // Every case of the union, by ascending number.
    static std::span<const RecordCase> cases();

    // nullptr for a reserved number, a number above the last case or no case: an unknown record type.
    static const RecordCase* find(int caseNumber);

    // Numbers of retired record kinds; never reused for a new case.
    static std::span<const int> reservedNumbers();
};

}  // namespace bundle
