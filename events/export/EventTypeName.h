#pragma once

namespace events
{

class BaseEvent;

// The short type name of the event's class that opens every line of an event dump and names the
// operation rows of event-filter rules; several names differ from the class names ("OpenProcess",
// "MultipleFilesChanged", ...), and classes without a name of their own give "DefaultEvent". Points
// into constant storage; safe on any thread.
const char* getEventTypeName(const BaseEvent& event);

}  // namespace events
