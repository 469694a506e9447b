#pragma once
// Writes compact JSON text straight into a buffer, for the stored records
// that are large enough for a document tree to cost a frame (every
// instrument's drawings). Keys come out in the order they are written; a
// non-finite number throws NonFiniteNumber.
#include "chart/model/detail/RecordJson.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace velmo::chart::detail {

class JsonWriter {
public:
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name);
    void key(const char* name) { key(std::string_view(name)); }
    void key(const QString& name);
    void number(double value);
    void integer(std::uint64_t value);
    void boolean(bool value);
    void string(std::string_view utf8);
    void string(const QString& text);

    std::string& text() { return m_text; }

private:
    void open(char bracket);
    void close(char bracket);
    void separate();
    void quoted(std::string_view utf8);

    std::string m_text;
    bool m_first = true;    // nothing written yet in the current container
    bool m_afterKey = false; // a value follows its key without a comma
};

} // namespace velmo::chart::detail
