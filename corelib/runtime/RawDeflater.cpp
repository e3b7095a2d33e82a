#include "corelib/runtime/RawDeflater.h"

#include "corelib/runtime/IDeflatedDataConsumer.h"
#include "corelib/runtime/RuntimeStatus.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <vector>

namespace corelib
{

namespace
{

constexpr std::uint64_t kLargestDeflateBlock = 65535;

}  // namespace

struct RawDeflater::State
{
    z_stream stream{};
    int initResult = Z_STREAM_ERROR;
    bool initialised = false;
    bool finished = false;
    IDeflatedDataConsumer* consumer = nullptr;
    std::vector<std::uint8_t> output;
};

RawDeflater::RawDeflater() : m_state(std::make_unique<State>()) {}

RawDeflater::~RawDeflater()
{
    end();
}

void RawDeflater::init(IDeflatedDataConsumer* consumer)
{
    end();
    m_state->consumer = consumer;
    m_state->stream = z_stream{};
    m_state->initResult = deflateInit2(&m_state->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    m_state->initialised = m_state->initResult == Z_OK;
    m_state->finished = false;
}

bool RawDeflater::isReady() const noexcept
{
    return m_state->initialised && m_state->initResult == Z_OK;
}

int RawDeflater::compress(const std::uint8_t* input, std::uint64_t length, bool finish, std::uint64_t* delivered)
{
    if (delivered != nullptr)
        *delivered = 0;
    if (!isReady() || m_state->consumer == nullptr || length > 0xFFFFFFFFu)
        return kStatusFailure;
    z_stream& stream = m_state->stream;
    const std::uint64_t bound =
        std::min<std::uint64_t>(deflateBound(&stream, static_cast<uLong>(length)), kLargestDeflateBlock);
    try
    {
        if (m_state->output.size() < bound)
            m_state->output.resize(bound);
    }
    catch (const std::bad_alloc&)
    {
        return kStatusOutOfMemory;
    }
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(length);
    std::uint64_t total = 0;
    while (true)
    {
        stream.next_out = m_state->output.data();
        stream.avail_out = static_cast<uInt>(bound);
        const int result = deflate(&stream, finish ? Z_FINISH : Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return kStatusFailure;
        const std::uint64_t produced = bound - stream.avail_out;
        if (produced > 0)
        {
            if (const int status = m_state->consumer->consume(m_state->output.data(), produced); status != 0)
                return status;
            total += produced;
        }
        if (result == Z_STREAM_END)
            m_state->finished = true;
        if (stream.avail_out != 0)
        {
            if (finish && result != Z_STREAM_END)
                return kStatusFailure;
            if (delivered != nullptr)
                *delivered = total;
            return kStatusSuccess;
        }
    }
}

bool RawDeflater::restart()
{
    if (!isReady())
        return false;
    // A stream that stopped half way (the entry fell back to storing) is reset too, so that no state of
    // one entry leaks into the next.
    if (!m_state->finished && m_state->stream.total_in == 0 && m_state->stream.total_out == 0)
        return true;
    m_state->finished = false;
    return deflateReset(&m_state->stream) == Z_OK;
}

void RawDeflater::end()
{
    if (m_state != nullptr && m_state->initialised)
    {
        deflateEnd(&m_state->stream);
        m_state->initialised = false;
    }
    if (m_state != nullptr)
        m_state->output = std::vector<std::uint8_t>();
}

}  // namespace corelib
