// The bundle decoder on any bytes, and the reading of what it decodes: the string and path tables,
// the container decisions, both walks over the records with the state records, and, in every record,
// the checks and conversions the record readers apply to its fields (needed fields, opcodes, string
// and path ids, times, module identities, endpoints, fixed-width bytes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include "common/reporting/IReporting.h"
#include "events/schema/BundleContainer.h"
#include "events/schema/BundleContext.h"
#include "events/schema/BundleDecoder.h"
#include "events/schema/BundleEndpoint.h"
#include "events/schema/BundleTime.h"
#include "events/schema/FixedBytes.h"
#include "events/schema/ModuleIdentity.h"
#include "events/schema/NeededFields.h"
#include "events/schema/PathTable.h"
#include "events/schema/ProcessKey.h"
#include "events/schema/RecordCatalogue.h"
#include "events/schema/RecordOpcodes.h"
#include "events/schema/StringTable.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace
{

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Takes the messages a decode reports and prints nothing: only the byte count of their text is
// added up, so a long fuzzing run does not flood its output.
class QuietReporting final : public IReporting
{
public:
    QuietReporting() : IReporting(Debug) {}
    void report(int, const std::string& text) override { written += text.size(); }
    std::size_t written = 0;
};

// The size test must come first: with a shorter text the unsigned subtraction would wrap and
// substr would throw. "Id" against "PathId" compares 2 >= 6 and stops there.
bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Walks a record by reflection and hands its values to the converters. It holds the two tables by
// reference, so both must outlive it.
class RecordFields
{
public:
    RecordFields(const bundle::StringTable& strings, const bundle::PathTable& paths)
        : m_strings(strings), m_paths(paths)
    {
    }

    // Handles the message itself, then its fields, calling itself for each nested message, so a
    // converter meets its message type at whatever depth it stands.
    void read(const Message& message)
    {
        // At most one cast succeeds, since a message has one concrete type. The chain does not
        // return: the fields of a converted message are still visited below.
        if (const auto* time = dynamic_cast<const pbEvents::SetTimestampRecord*>(&message))
            bundle::BundleTime::fromRecord(*time);
        else if (const auto* umid = dynamic_cast<const pbEvents::UniqueModuleIdentifier*>(&message))
            bundle::ModuleIdentity::fromMessage(*umid);
        else if (const auto* address = dynamic_cast<const pbEvents::IpAddress*>(&message))
            bundle::BundleEndpoint::fromMessage(*address);

        const auto* reflection = message.GetReflection();
        std::vector<const FieldDescriptor*> fields;
        // ListFields gives only the fields that are present and repeated fields that are not
        // empty. Unset submessages are therefore never entered, which is what ends the recursion
        // for types that can contain themselves.
        reflection->ListFields(message, &fields);
        for (const FieldDescriptor* field : fields)
        {
            const std::string& name = field->name();
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
            {
                if (field->is_repeated())
                {
                    for (int i = 0; i < reflection->FieldSize(message, field); ++i)
                        read(reflection->GetRepeatedMessage(message, field, i));
                }
                else
                {
                    read(reflection->GetMessage(message, field));
                }
            }
            else if (field->cpp_type() == FieldDescriptor::CPPTYPE_UINT32 && !field->is_repeated())
            {
                const std::uint32_t id = reflection->GetUInt32(message, field);
                // The path test has to precede the "Id" test, because a name such as "xPathId"
                // ends with both. Plain "pathId" needs its own comparison: the match is
                // case-sensitive, and without it the value would be looked up as a string id.
                if (name == "pathId" || endsWith(name, "PathId"))
                    m_paths.resolvePrefixed(id, m_strings);
                else if (endsWith(name, "Id"))
                    m_strings.text(id);
            }
            else if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING && !field->is_repeated())
            {
                std::string scratch;
                // The reference may point into scratch, which therefore has to live as long as
                // bytes is used. This branch serves both string and bytes fields, as they share
                // one C++ type.
                const std::string& bytes = reflection->GetStringReference(message, field, &scratch);
                // No length is checked beforehand: every converter gets the same bytes, so each
                // also meets sizes other than the one it expects.
                bundle::ModuleIdentity::fromSha1(bytes);
                bundle::takeFixed<32>(bytes);
                bundle::uuidOrNil(bytes);
                bundle::BundleEndpoint::fromBytes(bundle::BundleEndpoint::kFamilyV6, bytes, 443);
            }
        }
    }

private:
    const bundle::StringTable& m_strings;
    const bundle::PathTable& m_paths;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Builds without NDEBUG check the UTF-8 of string fields and log each bad one to standard error;
    // release builds do not, and bad text is the string table's to handle.
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietReporting reporting;
    bundle::BundleDecodeLimits limits;
    // Small enough that the fuzzer meets the bound with inputs of a few kilobytes.
    limits.maxDecodedMemory = 64 * 1024;
    bundle::BundleDecoder decoder(reporting, limits);
    // Refused input is an ordinary outcome, not a finding. Past this test the bundle pointer is
    // dereferenced without a null check, relying on the Decoded result.
    if (decoder.decode(std::string_view(reinterpret_cast<const char*>(data), size)) !=
        bundle::BundleDecoder::Result::Decoded)
        return 0;
    const pbEvents::EventLog& log = *decoder.bundle();

    const bundle::StringTable strings = bundle::StringTable::fromBundle(log);
    const bundle::PathTable paths = bundle::PathTable::fromBundle(log, strings);
    const std::uint64_t minPathId = paths.minPathId();
    // Ids run from two below the smallest to smallest plus count. With a smallest id of 10 and 3
    // accepted paths, 8 to 13 are tried, so ids outside a gapless table are met on both sides. A
    // smallest id of 2 or less starts at 0 instead of wrapping. The counter is 64 bits wide so
    // that it can pass 0xFFFFFFFF and end the loop.
    for (std::uint64_t id = minPathId > 2 ? minPathId - 2 : 0;
         id <= minPathId + paths.acceptedCount() && id <= 0xFFFFFFFF; ++id)
    {
        // A resolved path longer than the table's own bound breaks its promise, and the trap turns
        // that into a crash the fuzzer reports.
        const auto path = paths.resolve(static_cast<std::uint32_t>(id), strings);
        if (path && path->text.size() > bundle::PathTable::kMaxPathUnits)
            __builtin_trap();
        paths.resolvePrefixed(static_cast<std::uint32_t>(id), strings);
    }

    const auto evaluation = bundle::BundleContainer::evaluation(log, 7);
    bundle::BundleContainer::needsReevaluation(evaluation, true, false);
    bundle::BundleContainer::dropForDatabaseId(log, true, "database");

    // Read once and passed to the context, the process key and the needed-field check, so that all
    // three follow the same identification rule.
    const bool useUniqueIdentifier = log.useprocessuniqueidentifier();
    const auto* eventType = pbEvents::Event::descriptor()->FindOneofByName("eventType");
    RecordFields fields(strings, paths);
    bundle::BundleContext context(0, useUniqueIdentifier);
    // One context serves both walks, so the second startWalk meets the state the first walk left
    // behind.
    for (int walk = 0; walk < 2; ++walk)
    {
        context.startWalk();
        for (const pbEvents::Event& event : log.events())
        {
            // The case number is the field number of the member that is set, or 0 when none is;
            // the catalogue is asked about 0 too.
            const int caseNumber = static_cast<int>(event.eventType_case());
            bundle::RecordCatalogue::find(caseNumber);
            // A break inside the switch would leave only the switch, so the outcome is carried out
            // in this flag. A timestamp that ends the walk skips its own fields and all later
            // events of that walk.
            bool endsTheWalk = false;
            switch (event.eventType_case())
            {
            case pbEvents::Event::kTimestamp:
                endsTheWalk = context.apply(event.timestamp()) == bundle::BundleContext::Outcome::EndsTheWalk;
                break;
            case pbEvents::Event::kProcessId:
                context.apply(event.processid());
                bundle::ProcessKey::fromRecord(event.processid(), useUniqueIdentifier);
                break;
            case pbEvents::Event::kAlarmUuid:
                context.apply(event.alarmuuid());
                context.takeAlarmUuid();
                break;
            default:
                break;
            }
            if (endsTheWalk)
                break;
            // State records reach this point as well, after being applied. An event with no member
            // set gives null here and is skipped.
            const FieldDescriptor* recordField = event.GetReflection()->GetOneofFieldDescriptor(event, eventType);
            // The oneof also holds scalar members (the end marker is an int32): only a message is a record.
            if (!recordField || recordField->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
                continue;
            const Message& record = event.GetReflection()->GetMessage(event, recordField);
            bundle::NeededFields::firstMissing(record, useUniqueIdentifier);
            // Record types differ, so the opcode is looked up by name. Its type and cardinality
            // are tested first because reflection aborts the process when a getter does not fit
            // the field.
            if (const FieldDescriptor* opcode = record.GetDescriptor()->FindFieldByName("opcode");
                opcode && opcode->cpp_type() == FieldDescriptor::CPPTYPE_UINT32 && !opcode->is_repeated())
                bundle::RecordOpcodes::accepts(caseNumber, record.GetReflection()->GetUInt32(record, opcode));
            fields.read(record);
        }
    }
    return 0;
}
