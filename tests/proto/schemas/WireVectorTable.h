#pragma once

// Wire vector tables of the schema tests: one line per vector, "message|text form|bytes in hex", where the
// message is a full name in the generated pool and an empty bytes column stands for a message that encodes to
// nothing. protoc_vectors.sh checks the same tables with protoc alone.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>

#include <memory>
#include <sstream>
#include <string>

#include "common/utils/HexText.h"
#include "support/FileText.h"

namespace vqtest
{

// Bytes as upper-case hex pairs separated by spaces, the form of the tables.
inline std::string spacedHex(const std::string& bytes)
{
    const std::string digits = utils::toHexString(bytes.data(), bytes.size(), false);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        text += (i ? " " : "") + digits.substr(i, 2);
    return text;
}

// Checks each line through the generated classes: the text form parsed by TextFormat must encode to the bytes,
// and the bytes must decode and encode to themselves. Returns the number of vectors checked.
inline int checkWireVectorTable(const std::string& path)
{
    std::istringstream lines(readFile(path));
    std::string line;
    int checked = 0;
    while (std::getline(lines, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const auto first = line.find('|');
        const auto second = line.find('|', first + 1);
        if (first == std::string::npos || second == std::string::npos)
        {
            ADD_FAILURE() << "malformed line " << line;
            continue;
        }
        const std::string name = line.substr(0, first);
        const std::string text = line.substr(first + 1, second - first - 1);
        std::string hex = line.substr(second + 1);
        std::erase(hex, ' ');
        const std::string want = utils::fromHexString(hex);
        const auto* descriptor = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name);
        if (!descriptor)
        {
            ADD_FAILURE() << name << " is not in the generated pool";
            continue;
        }
        const auto* prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor);
        std::unique_ptr<google::protobuf::Message> message(prototype->New());
        EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, message.get())) << line;
        EXPECT_EQ(spacedHex(message->SerializeAsString()), spacedHex(want)) << line;
        std::unique_ptr<google::protobuf::Message> decoded(prototype->New());
        EXPECT_TRUE(decoded->ParseFromString(want)) << line;
        EXPECT_EQ(spacedHex(decoded->SerializeAsString()), spacedHex(want)) << line;
        ++checked;
    }
    return checked;
}

}  // namespace vqtest
