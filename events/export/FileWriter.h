#pragma once

#include "common/reporting/IReporting.h"
#include "events/export/FileWriterBase.h"
#include "platform/TextModeStreamBuffer.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <utility>

namespace events
{

// A file writer whose text comes from the embedded stream writer T: open points T at the file,
// consume hands each event to T, flush lets T complete its output and closes the file. Its own
// stream stays the standard output.
template <typename T>
class FileWriter : public FileWriterBase
{
public:
    template <typename... Args>
    explicit FileWriter(IReporting& reporting, Args&&... writerArguments)
        : m_writer(std::forward<Args>(writerArguments)...), m_reporting(reporting)
    {
    }

    bool consume(BaseEvent& event) override { return m_writer.consume(event); }

    void flush() override
    {
        m_writer.flush();
        m_text.flush();
        m_file.close();
    }

    bool isBinary() const override { return m_writer.isBinary(); }

    bool open(const std::filesystem::path& path, bool addDefaultExtension) override
    {
        if (!openFile(m_file, path, addDefaultExtension, isBinary(), m_reporting))
            return false;
        if (isBinary())
        {
            m_writer.setOutput(m_file);
            return true;
        }
        m_lineEnds = std::make_unique<platform::TextModeStreamBuffer>(m_file.rdbuf());
        m_text.rdbuf(m_lineEnds.get());
        m_writer.setOutput(m_text);
        return true;
    }

protected:
    T& writer() noexcept { return m_writer; }
    IReporting& reporting() noexcept { return m_reporting; }

private:
    T m_writer;
    IReporting& m_reporting;
    std::ofstream m_file;
    // A text file's lines go through the text mode's line ends.
    std::unique_ptr<platform::TextModeStreamBuffer> m_lineEnds;
    std::ostream m_text{nullptr};
};

// The same with consume, flush and the stream flush serialised, so that events fed from several
// threads never interleave; open is expected before any feeding and takes no lock.
template <typename T>
class FileWriterSynced : public FileWriter<T>
{
public:
    using FileWriter<T>::FileWriter;

    bool consume(BaseEvent& event) override
    {
        std::lock_guard lock(m_mutex);
        return FileWriter<T>::consume(event);
    }

    void flush() override
    {
        std::lock_guard lock(m_mutex);
        FileWriter<T>::flush();
    }

    bool flushStream() override
    {
        std::lock_guard lock(m_mutex);
        return FileWriter<T>::flushStream();
    }

private:
    std::mutex m_mutex;
};

}  // namespace events
