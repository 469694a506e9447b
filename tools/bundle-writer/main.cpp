// bundle-writer: writes a test bundle from a line-based description.
#include "tools/bundle-writer/Description.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Printed to stderr when the argument count is wrong; Description.h points here for the directive
// syntax.
constexpr const char* kUsage = R"(usage: bundle-writer DESCRIPTION OUTPUT

One directive per line; '#' starts a comment; tokens may be "double quoted".
  magic VLI1|VLB1|...      version N      flags N
  manifest JSON TEXT       schema JSON TEXT        (rest of the line, as written)
  name NAME                                        program name
  const int|time N  |  const num|duration X  |  const color N
  const text|name TEXT  |  const raw TAG [HEX]
  function NAME [slots=N] [byte0=N] [byte1=N]      then, for that function:
    capture INDEX LOCAL   op MNEMONIC|OPCODE [A] [B]   line OP LINE [EXTRA]
  globals N   global NAME   entry N|none   init N|none
  handler NAME FUNCTION
  plot TITLE FUNCTION STYLE COLOR WIDTH PANEL
  aux_name NAME   aux_index NAME INDEX   image_tail HEX   image_hex HEX
  resource NAME INFO HEX [offset=N] [length=N]   resources_hex HEX   gap HEX
  text TEXT   text_hex HEX   trailer_hex HEX
  lengths L0 L1 L2 L3 L4 L5   hash HEX64           (forge the header)
  truncate N   flip header|manifest|schema|image|resources|text|trailer OFFSET   append HEX
Numbers may be written 0x...; HEX "-" is no bytes.
)";

}  // namespace

int main(int argc, char** argv)
{
    // Exit status 2 means bad usage; 1 means an unreadable description, a parse error or a failed
    // write.
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "bundle-writer: cannot read " << argv[1] << '\n';
        return 1;
    }
    std::ostringstream text;
    // The whole file is read at once in binary mode, so line endings reach the parser unchanged.
    text << in.rdbuf();
    velmo::bundlewriter::Description description;
    std::string error;
    if (!velmo::bundlewriter::parseDescription(text.str(), description, error)) {
        std::cerr << "bundle-writer: " << argv[1] << ": " << error << '\n';
        return 1;
    }
    // build runs only after a successful parse, and its bytes, edits included, are written out
    // exactly as returned.
    const auto bytes = velmo::bundlewriter::build(description);
    // trunc replaces any existing output rather than leaving old bytes past the new end.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A single check after the write also catches an output file that failed to open, since
    // writing to an unopened stream sets its failbit.
    if (!out) {
        std::cerr << "bundle-writer: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
