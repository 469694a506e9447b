#pragma once

#include "tools/bundle-writer/BundleWriter.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmo::bundlewriter {

// A change made to the written bytes, for corrupt files no spec field can express.
struct Edit {
    enum class Kind { Truncate, Flip, Append };
    Kind kind = Kind::Flip;
    int section = -1;   // Flip: -1 for the header, else 0..5; the offset counts from its start
    size_t offset = 0;  // Truncate: bytes kept
    Bytes bytes;        // Append
};

struct Description {
    BundleSpec spec;
    std::vector<Edit> edits;
};

// Reads the line-based description format (one directive per line, '#' starts a comment
// line; see the command's usage text). Returns false with a message naming the line.
bool parseDescription(std::string_view text, Description& out, std::string& error);

// Writes the described bundle, then applies the edits in order.
Bytes build(const Description& description);

}  // namespace velmo::bundlewriter
