/*
 * Builds the C interface's JSON reply texts: a failure object, the plot declaration array appended
 * to a reply under construction, and the hand-over of a finished reply as a malloc'd C string.
 * Every text goes through vm::reply_text before json::write_text escapes it.
 */
#include "runtime/capi/Reply.h"

#include "runtime/json/Json.h"
#include "runtime/vm/ChartHost.h"

#include <cstdlib>
#include <cstring>

namespace vesk::capi {

std::string failure(std::string_view message)
{
    std::string out = R"({"ok":false,"error":)";
    json::write_text(out, vm::reply_text(message));
    out.push_back('}');
    return out;
}

void write_plots(std::string& out, std::span<const vm::bytecode::PlotDef> plots)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('[');
    for (const auto& plot : plots) {
        // Every plot object ends with '}', so '[' is the last character only before the first
        // plot, which is the one that gets no leading comma.
        if (out.back() != '[')
            out.push_back(',');
        out += R"({"title":)";
        json::write_text(out, vm::reply_text(plot.title));
        out += R"(,"style":)";
        json::write_text(out, vm::reply_text(plot.style));
        out += R"(,"color":"#)";
        // Eight hex digits, most significant nibble first: color 0xFF8800CC gives "#ff8800cc".
        for (int shift = 28; shift >= 0; shift -= 4)
            out.push_back(kHex[(plot.color >> shift) & 0xF]);
        out += R"(","width":)";
        json::write_num(out, plot.width);  // null when not finite
        out += R"(,"panel":)";
        json::write_text(out, vm::reply_text(plot.panel));
        out.push_back('}');
    }
    out.push_back(']');
}

char* to_c(std::string_view reply) noexcept
{
    // A C caller would see such a text end at its first NUL.
    if (reply.find('\0') != std::string_view::npos)
        reply = {};
    auto* text = static_cast<char*>(std::malloc(reply.size() + 1));
    if (!text)
        return nullptr;
    // An empty view may have no data pointer, so the copy is skipped.
    if (!reply.empty())
        std::memcpy(text, reply.data(), reply.size());
    text[reply.size()] = '\0';
    return text;
}

}  // namespace vesk::capi
