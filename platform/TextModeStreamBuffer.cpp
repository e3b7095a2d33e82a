/*
 * Doubles each line feed into a carriage return and a line feed on its way to the target buffer.
 * No put area is set, so single characters arrive in overflow and blocks in xsputn, which hands
 * its line feeds back to overflow.
 */
#include "platform/TextModeStreamBuffer.h"

namespace platform
{

TextModeStreamBuffer::int_type TextModeStreamBuffer::overflow(int_type c)
{
    // An eof argument carries no character: nothing is written and the answer is a value other
    // than eof, meaning success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (ch == '\n' && traits_type::eq_int_type(m_target->sputc('\r'), traits_type::eof()))
        return traits_type::eof();
    return m_target->sputc(ch);
}

std::streamsize TextModeStreamBuffer::xsputn(const char* text, std::streamsize count)
{
    std::streamsize written = 0;
    while (written < count)
    {
        // Runs without a line feed go through in one piece.
        std::streamsize run = 0;
        while (written + run < count && text[written + run] != '\n')
            ++run;
        if (run > 0)
        {
            const std::streamsize put = m_target->sputn(text + written, run);
            written += put;
            if (put < run)
                return written;
        }
        if (written < count)
        {
            if (traits_type::eq_int_type(overflow(traits_type::to_int_type('\n')), traits_type::eof()))
                return written;
            // Counts characters of text, not stored ones: "ab\n" returns 3 while the target takes
            // 4.
            ++written;
        }
    }
    return written;
}

int TextModeStreamBuffer::sync()
{
    return m_target->pubsync();
}

}  // namespace platform
