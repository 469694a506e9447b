#pragma once

// The reply texts of the C interface: one compact JSON object, "ok" first.

#include "runtime/vm/Bytecode.h"

#include <span>
#include <string>
#include <string_view>

namespace vesk::capi {

// {"ok":false,"error":message}, the message cut as the reply's texts are.
std::string failure(std::string_view message);

// The plot declaration array shared by the description and every calculation; titles,
// styles and panels cut as the reply's texts are.
void write_plots(std::string& out, std::span<const vm::bytecode::PlotDef> plots);

// Hands a reply over to the caller as a malloc'd NUL-terminated text; a reply holding a
// NUL byte becomes the empty text. Null only when nothing could be allocated.
char* to_c(std::string_view reply) noexcept;

}  // namespace vesk::capi
