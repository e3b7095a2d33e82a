#pragma once

#include <optional>
#include <string_view>

namespace google::protobuf
{
class Message;
}

namespace bundle
{

// The fields a record must carry before the reader looks at its values. A record that lacks one is
// reported as invalid, with its record type, and skipped. Checks that depend on values (opcodes,
// process lookups, paths, nested replies and interfaces) belong to the record's own reading rules.
class NeededFields
{
public:
    // The first needed field the record lacks, spelled as in the schema ("sha1|umid" when either
    // would do); nullopt when nothing is missing or the message has no needed fields. Fields needed
    // only in unique-identifier mode count when useProcessUniqueIdentifier is set.
    static std::optional<std::string_view> firstMissing(const google::protobuf::Message& record,
                                                        bool useProcessUniqueIdentifier);

    // Resolves every field name of the table against the generated descriptors; throws
    // std::logic_error naming the first one that does not exist. Called once at start-up by users
    // that want to fail early, and by the tests.
    static void verifyTable();
};

}  // namespace bundle
