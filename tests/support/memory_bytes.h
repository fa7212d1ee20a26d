#pragma once

// Byte sources and sinks in memory, for the tests and fuzz targets of the
// streams that read coordinate files and write their results.

#include "core/byte_stream.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace testing_support {

/// @p bytes handed out at most @p step at a time, named @p name.
class MemorySource : public core::ByteSource {
public:
    MemorySource(std::string bytes, std::size_t step, std::string name = "\"points.txt\"")
        : m_bytes(std::move(bytes)), m_step(step), m_name(std::move(name)) {}
    std::size_t Read(char *into, std::size_t room) override {
        const std::size_t n = std::min({room, m_step, m_bytes.size() - m_at});
        std::copy_n(m_bytes.data() + m_at, n, into);
        m_at += n;
        return n;
    }
    const std::string &Name() const override { return m_name; }

private:
    std::string m_bytes;
    std::size_t m_step;
    std::string m_name;
    std::size_t m_at = 0;
};

/// Keeps every byte written, in order.
class StringSink : public core::ByteSink {
public:
    void Write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

} // namespace testing_support
