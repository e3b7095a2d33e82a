/*
 * Turns records of script scans, system function calls and behavioural observations into events
 * for the context's consumer. All three handlers need a current process and return false without
 * one. The script scan handler does the most work: it resolves string ids through the context and,
 * for encoded content, runs decodeScriptContent with the context's decoder. That function checks
 * the length of the text first and leaves the decoding itself to the decoder.
 */
#include "events/parser/ScriptApiRecords.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/parser/ExactWidthHash.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/schema/AmsiContentDecoder.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

namespace
{

// The characters decodeScriptContent leaves out of its digit count, so Base64 broken into lines
// measures the same as unbroken text.
bool isAsciiSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool handleAmsiTrigger(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::AmsiTriggerRecord& record = event.amsitriggerrecord();
    // The process comes first: a record without one is dropped without judging its fields.
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;

    std::u16string content;
    // Encoded content wins over plain content when both are sent, and a failed decoding rejects
    // the record without falling back to the plain text.
    if (record.has_encodedcontentid())
    {
        const bundle::AmsiContentDecoder* decoder = context.scriptContentDecoder();
        std::optional<std::u16string> decoded;
        // Without a decoder the optional stays empty, so the record is rejected by the same check
        // as undecodable text.
        if (decoder != nullptr)
            decoded = decodeScriptContent(*decoder, context.stringById(record.encodedcontentid()));
        if (!decoded)
            return context.reportRecordError("invalid encoded script content");
        content = std::move(*decoded);
    }
    else if (record.has_scriptcontentid())
        content = context.stringById(record.scriptcontentid());
    else
        return context.reportRecordError("invalid AmsiTriggerRecord");

    utils::UniqueModuleIdentifier hashes;
    // A hash of the wrong width is left absent and does not reject the record.
    if (record.has_scriptsha1())
        hashes.sha1 = exactWidthHash<20>(record.scriptsha1());
    if (record.has_scriptsha256())
        hashes.sha256 = exactWidthHash<32>(record.scriptsha256());

    std::u16string application;
    if (record.has_scriptappnameid())
        application = context.stringById(record.scriptappnameid());
    std::u16string name;
    if (record.has_scriptnameid())
        name = context.stringById(record.scriptnameid());

    AmsiTriggerEvent amsi(std::move(process), context.currentTimestamp(), std::move(application), std::move(name),
                          content, std::move(hashes));
    return context.consume(amsi);
}

bool handleSystemApiCall(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::SystemApiCallRecord& record = event.systemapicallrecord();
    if (!record.has_type())
        return context.reportRecordError("invalid SystemApiCallRecord");
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    SystemApiCallEvent call(std::move(process), context.currentTimestamp());
    // Keeps the low 16 bits of the type, so 0x10005 would be stored as 5.
    call.type = static_cast<std::uint16_t>(record.type() & 0xFFFFu);
    return context.consume(call);
}

bool handleBehavioralEvent(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::BehavioralEventRecord& record = event.behavioraleventrecord();
    if (!record.has_type())
        return context.reportRecordError("invalid BehavioralEventRecord");
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    BehavioralEvent behaviour(std::move(process), context.currentTimestamp());
    behaviour.behaviorType = record.type();
    return context.consume(behaviour);
}

}  // namespace

std::optional<std::u16string> decodeScriptContent(const bundle::AmsiContentDecoder& decoder,
                                                  std::u16string_view encoded)
{
    // The decoder reads bytes and pads an odd last one; agents send whole code units, so a text whose
    // digits end inside a code unit is refused here rather than completed with invented bits. A code
    // unit is complete when fewer than six bits (the spare bits of the last digit) are left over.
    std::size_t digits = 0;
    // Counts the '=' signs at the end of the text. Any other digit resets it, so an '=' in the
    // middle still counts as a digit and is left for the decoder to judge.
    std::size_t trailingPadding = 0;
    for (char16_t c : encoded)
    {
        if (isAsciiSpace(c))
            continue;
        ++digits;
        trailingPadding = c == u'=' ? trailingPadding + 1 : 0;
    }
    // Three digits and one '=' give 18 bits, 2 left over: one complete code unit. Four digits give
    // 24 bits, 8 left over: the second unit is cut short and the text is refused. Empty text gives
    // 0 and goes on to the decoder.
    const std::size_t bits = (digits - trailingPadding) * 6;
    if (bits % 16 >= 6)
        return std::nullopt;
    return decoder.decode(encoded);
}

void registerScriptApiRecords(RecordHandlerTable& table)
{
    table.add(pbEvents::Event::kAmsiTriggerRecord, handleAmsiTrigger);
    table.add(pbEvents::Event::kSystemApiCallRecord, handleSystemApiCall);
    table.add(pbEvents::Event::kBehavioralEventRecord, handleBehavioralEvent);
}

}  // namespace events
