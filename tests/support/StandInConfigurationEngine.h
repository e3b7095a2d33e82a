#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modules/InProcessModules.h"
#include "platform/modules/ModuleAbi.h"
#include "platform/modules/ModuleArguments.h"

namespace vqtest
{

// The configuration engine as the server meets it: a module of its own, built into the test program and opened
// by the core under the module file name "modtamsel" once a trusted file of that name is in the modules folder.
// It takes the product record of 21500 and answers the JSON-RPC texts of 21504 the way the engine does, with
// reply texts it writes itself: a new edit gets a transaction id, values are taken, the save answers the saved
// policy as a string, a close answers null. Raw replies queued by a test go out first, in order, whatever was
// asked. Requests may come from any thread.
class StandInConfigurationEngine
{
public:
    static constexpr const char* kModuleFile = "modtamsel";

    StandInConfigurationEngine()
    {
        std::lock_guard lock(mutex());
        current() = this;
        korvan_modules_framework::registerInProcessModule(kModuleFile, &entry);
    }
    ~StandInConfigurationEngine()
    {
        korvan_modules_framework::unregisterInProcessModule(kModuleFile);
        std::lock_guard lock(mutex());
        current() = nullptr;
    }
    StandInConfigurationEngine(const StandInConfigurationEngine&) = delete;
    StandInConfigurationEngine& operator=(const StandInConfigurationEngine&) = delete;

    // Status of 21500; above 2999 the product is refused.
    void setRegisterAnswer(std::uint32_t status)
    {
        locked([&] { m_registerAnswer = status; });
    }
    // The id a new edit gets; 0 answers null, as an engine that opened none.
    void setTransaction(std::int64_t id)
    {
        locked([&] { m_transaction = id; });
    }
    void setSavedPolicy(std::string policy)
    {
        locked([&] { m_savedPolicy = std::move(policy); });
    }
    // The next reply, byte for byte, and the length the engine claims for it (all ones: its own length).
    void queueReply(std::string text, std::uint64_t claimedLength = ~std::uint64_t{0})
    {
        locked([&] { m_queued.push_back({std::move(text), claimedLength}); });
    }

    std::vector<std::string> requests() const
    {
        std::lock_guard lock(mutex());
        return m_requests;
    }
    std::string productCode() const
    {
        std::lock_guard lock(mutex());
        return m_productCode;
    }
    std::uint32_t versionHigh() const
    {
        std::lock_guard lock(mutex());
        return m_versionHigh;
    }
    std::uint32_t versionLow() const
    {
        std::lock_guard lock(mutex());
        return m_versionLow;
    }
    // Requests whose method is the one named.
    std::size_t count(std::string_view method) const
    {
        std::lock_guard lock(mutex());
        std::size_t n = 0;
        for (const std::string& request : m_requests)
            n += request.find(methodMember(method)) != std::string::npos;
        return n;
    }

    // A JSON string of the text, written as the engine writes its replies.
    static std::string jsonString(std::string_view text)
    {
        std::string out = "\"";
        for (const char c : text)
        {
            if (c == '"' || c == '\\')
                out += {'\\', c};
            else if (static_cast<unsigned char>(c) < 0x20)
            {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            }
            else
                out += c;
        }
        return out + "\"";
    }

private:
    struct QueuedReply
    {
        std::string text;
        std::uint64_t claimedLength;
    };

    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static StandInConfigurationEngine*& current()
    {
        static StandInConfigurationEngine* engine = nullptr;
        return engine;
    }
    template <typename F>
    void locked(F&& change)
    {
        std::lock_guard lock(mutex());
        change();
    }
    static std::string methodMember(std::string_view method) { return "\"method\":\"" + std::string(method) + "\""; }

    template <typename T>
    static T read(const std::uint8_t* record, std::size_t offset)
    {
        T value;
        std::memcpy(&value, record + offset, sizeof(value));
        return value;
    }

    static std::size_t slots(std::uint32_t message)
    {
        return message == 21500 || message == 21504 || message == 60001 ? 1 : 0;
    }

    // The engine's answer to one request text.
    QueuedReply answer(const std::string& request)
    {
        if (!m_queued.empty())
        {
            QueuedReply next = std::move(m_queued.front());
            m_queued.pop_front();
            return next;
        }
        const auto is = [&](std::string_view method) {
            return request.find(methodMember(method)) != std::string::npos;
        };
        const std::uint64_t own = ~std::uint64_t{0};
        if (is("_TM.rpc_api.start_policy_edit"))
            return {m_transaction == 0 ? R"({"error":null,"result":null})"
                                       : R"({"error":null,"result":)" + std::to_string(m_transaction) + "}",
                    own};
        if (is("_TM.rpc_api.screen_values_set"))
            return {R"({"error":null,"result":true})", own};
        if (is("_TM.rpc_api.save_policy"))
            return {R"({"error":null,"result":)" + jsonString(m_savedPolicy) + "}", own};
        if (is("_TM.rpc_api.transaction_close"))
            return {R"({"error":null,"result":null})", own};
        return {R"({"error":{"code":-32601,"message":"no such method"}})", own};
    }

    static std::uint32_t dispatch(std::uint32_t message, ...)
    {
        namespace kmf = korvan_modules_framework;
        VQ_RECEIVE_MODULE_ARGUMENTS(arguments, message, slots);
        std::lock_guard lock(mutex());
        StandInConfigurationEngine* engine = current();
        if (engine == nullptr)
            return 7000;
        switch (arguments.message())
        {
        case 21500: {
            const auto* record = arguments.pointer<const std::uint8_t*>(0);
            engine->m_productCode = reinterpret_cast<const char*>(read<std::uint64_t>(record, 16));
            engine->m_versionHigh = read<std::uint32_t>(record, 24);
            engine->m_versionLow = read<std::uint32_t>(record, 28);
            return engine->m_registerAnswer;
        }
        case 21504: {
            const auto* record = arguments.pointer<const std::uint8_t*>(0);
            if (read<std::uint32_t>(record, 0) != 2)
                return 5000;
            const std::string request = reinterpret_cast<const char*>(read<std::uint64_t>(record, 4));
            engine->m_requests.push_back(request);
            const QueuedReply reply = engine->answer(request);
            auto* text = reinterpret_cast<kmf::NarrowModuleString*>(read<std::uint64_t>(record, 20));
            // Every reply goes to memory of the host's allocator, zero-filled up to its capacity.
            const std::uint64_t capacity = reply.text.size() > kmf::NarrowModuleString::kInlineCapacity
                                               ? reply.text.size()
                                               : kmf::NarrowModuleString::kInlineCapacity + 1;
            auto* buffer = static_cast<char*>(text->allocator->allocate(capacity + 1));
            if (buffer == nullptr)
                return 5001;
            std::memset(buffer, 0, capacity + 1);
            std::memcpy(buffer, reply.text.data(), reply.text.size());
            text->heapText = buffer;
            text->capacity = capacity;
            text->length = reply.claimedLength == ~std::uint64_t{0} ? reply.text.size() : reply.claimedLength;
            return 0;
        }
        case 60001:
        case 60006:
            return 0;
        default:
            return 7000;
        }
    }

    static std::uint32_t entry(std::uint32_t reason, korvan_modules_framework::ModuleInterface* out, std::uint64_t,
                               std::uint64_t, korvan_modules_framework::ModuleCallback, std::uint64_t, std::uint64_t)
    {
        if (reason == 0)
            out->dispatch = &dispatch;
        return 0;
    }

    std::uint32_t m_registerAnswer = 0;
    std::int64_t m_transaction = 42;
    std::string m_savedPolicy = "<policy/>";
    std::deque<QueuedReply> m_queued;
    std::vector<std::string> m_requests;
    std::string m_productCode;
    std::uint32_t m_versionHigh = 0;
    std::uint32_t m_versionLow = 0;
};

}  // namespace vqtest
