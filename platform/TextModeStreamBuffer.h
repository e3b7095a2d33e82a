#pragma once

#include <streambuf>

namespace platform
{

// The text mode of files that the dump formats were defined on: each line feed written is stored as a carriage
// return and a line feed. Sits in front of the stream buffer of an open file, which it does not own; output
// that goes elsewhere (a line kept in memory) keeps its bare line feeds.
class TextModeStreamBuffer final : public std::streambuf
{
public:
    explicit TextModeStreamBuffer(std::streambuf* target) : m_target(target) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    std::streambuf* m_target;
};

}  // namespace platform
