/*
 * Serializes one event argument as one JSON value, in the form that fits the alternative the
 * variant holds. The caller provides the surrounding array or name.
 */
#include "events/description/EventArgumentWriter.h"

#include "common/serialization/ISerializer.h"

namespace events
{

namespace
{

void writeBool(utils::ISerializer& serializer, const char* name, bool value)
{
    // Written raw because writeString would produce a quoted string instead of a JSON boolean.
    serializer.writeName(name);
    serializer.writeRaw(value ? "true" : "false");
}

}  // namespace

void writeEventArgument(utils::ISerializer& serializer, const EventArgument& argument)
{
    // get_if gives null for an alternative that is not held, so one branch at most runs. An
    // alternative added to the variant needs its own branch here, or nothing is written for it.
    if (const auto* text = std::get_if<std::string>(&argument))
    {
        serializer.writeString(*text);
    }
    else if (const auto* process = std::get_if<ProcessArgument>(&argument))
    {
        serializer.beginObject();
        serializer.writeName("label");
        serializer.writeString(process->label);
        serializer.writeName("processId");
        serializer.writeNumber(process->processId);
        serializer.endObject();
    }
    else if (const auto* module = std::get_if<ModuleArgument>(&argument))
    {
        serializer.beginObject();
        serializer.writeName("label");
        serializer.writeString(module->label);
        serializer.writeName("moduleId");
        serializer.writeNumber(module->moduleId);
        writeBool(serializer, "hasUrlOrigin", module->hasUrlOrigin);
        writeBool(serializer, "hasEmailOrigin", module->hasEmailOrigin);
        writeBool(serializer, "hasRdpclipOrigin", module->hasRdpclipOrigin);
        serializer.endObject();
    }
}

}  // namespace events
