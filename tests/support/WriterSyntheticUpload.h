#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"
#include "events/model/BaseEvent.h"

namespace vqtest
{

// One event of a synthetic upload with the name of its class, so that a test can tell which class a
// missing row belongs to.
struct WriterUploadEvent
{
    std::string eventClass;
    events::EventPtr event;
    // Made by the rules (alarms of rules, rule actions, matches): the ingestion feeds these to the writer in
    // the event pass only, where the rule chain ends in the writer.
    bool fromRules = false;
};

// The texts of a synthetic upload that are longer than their columns, each beside the form it must be
// stored in: cut to the column's width in UTF-16 units, one unit less where the cut would split a
// surrogate pair.
struct WriterLongTexts
{
    std::u16string fileName;
    std::u16string fileNameStored;
    std::u16string directory;
    std::u16string directoryStored;
    std::u16string userName;
    std::u16string userNameStored;
    std::u16string commandLine;
    std::u16string commandLineStored;
    std::u16string principalName;
    std::u16string principalNameStored;
    std::u16string registryString;
    std::u16string registryStringStored;
};

// An upload of one computer holding at least one event of every class the writer visits, made of
// processes with parents, owners and command lines, modules with hashes and paths, users and texts
// longer than their columns. Every name, hash and id carries the salt, so that two uploads with
// different salts share no row of the name tables and each stores the same number of rows.
struct WriterSyntheticUpload
{
    std::vector<WriterUploadEvent> events;
    WriterLongTexts longTexts;
    // The rule the rule alarm names: the test inserts it before the upload.
    std::int32_t ruleId = 0;
    std::int32_t ruleFamilyId = 0;
    // The time of the first event; the others follow one second apart.
    utils::TimePoint firstTime;
};

// salt: a few ASCII letters or digits; ruleId: a rule that exists in the database.
WriterSyntheticUpload makeWriterSyntheticUpload(const std::string& salt, std::int32_t ruleId,
                                                std::int32_t ruleFamilyId);

// A mixed stream of the kinds that make most of a real upload (process starts and ends, file, registry,
// network, DNS and module-load events) for count events over processes of their own, named with the salt.
std::vector<events::EventPtr> makeWriterMixedEvents(const std::string& salt, std::int64_t count);

}  // namespace vqtest
