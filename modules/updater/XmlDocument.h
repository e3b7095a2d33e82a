#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "modules/updater/XmlNode.h"

namespace xmlstore
{
// One XML document of the updater's small store: the text being parsed (not owned), the edit buffer that holds
// the escaped text of every value set or loaded, the never written root node whose first child is the document
// element, and a pool of nodes taken from chunks that double in size. No locking: the owner serialises access.
class XmlDocument
{
public:
    static constexpr std::size_t kEditBufferStart = 4096;
    static constexpr std::size_t kEditBufferStep = 1024;
    static constexpr std::size_t kFirstChunkNodes = 8;

    XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    XmlNode& root() noexcept { return m_root; }
    const XmlNode& root() const noexcept { return m_root; }

    // A cleared node from the pool; null when memory runs out.
    XmlNode* takeNode() noexcept;
    // Returns one node (not its subtree) to the end of the free list.
    void releaseNode(XmlNode* node) noexcept;

    // Appends escaped bytes to the edit buffer; false when it cannot grow (nothing appended then).
    bool appendEdit(std::string_view bytes) noexcept;
    const std::string& editBuffer() const noexcept { return m_edit; }

    // The text being parsed: the caller keeps it alive while nodes refer to it.
    void setInput(const char* data, std::size_t length) noexcept
    {
        m_input = data;
        m_inputLength = length;
    }
    const char* input() const noexcept { return m_input; }
    std::size_t inputLength() const noexcept { return m_inputLength; }

    // The bytes a node's range lies in.
    std::string_view textOf(const XmlNode& node) const noexcept;

    std::size_t chunkCount() const noexcept { return m_chunks.size(); }

private:
    const char* m_input = nullptr;
    std::size_t m_inputLength = 0;
    std::string m_edit;
    XmlNode m_root;
    std::vector<std::unique_ptr<XmlNode[]>> m_chunks;
    std::size_t m_lastChunkNodes = 0;
    std::deque<XmlNode*> m_free;
};

}  // namespace xmlstore
