// Fuzzes vesk_chart_open, vesk_chart_describe and vesk_chart_inputs. The input is a
// little-endian u16 length, that many bytes of inputs JSON, then the bundle bytes. The
// bundle is opened as given and again with its content hash made to match, so that
// mutations reach the manifest, schema and image readers and the replies built from them.
#include "runtime/capi/vesk.h"
#include "MatchingHash.h"
#include "runtime/format/Bundle.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void expectReply(char* reply)
{
    // A reply is a JSON object beginning with "ok", or the empty text.
    if (!reply || (reply[0] != '\0' && std::strncmp(reply, "{\"ok\":", 6) != 0))
        std::abort();
    vesk_string_free(reply);
}

void drive(const uint8_t* bytes, size_t length, const std::string& inputs)
{
    VeskChart* chart = vesk_chart_open(bytes, length);
    if (!chart)
        return;
    expectReply(vesk_chart_describe(chart));
    expectReply(vesk_chart_inputs(chart, inputs.c_str()));
    expectReply(vesk_chart_inputs(chart, nullptr));
    vesk_chart_close(chart);
    expectReply(vesk_chart_describe(chart));  // closed: a failure reply, not freed memory
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t inputsLength = data[0] | (size_t{data[1]} << 8);
    if (inputsLength > size - 2)
        inputsLength = size - 2;
    // The C text ends at its first NUL, as a caller's would.
    const std::string inputs(reinterpret_cast<const char*>(data + 2), strnlen(reinterpret_cast<const char*>(data + 2), inputsLength));
    const uint8_t* bundle = data + 2 + inputsLength;
    const size_t bundleLength = size - 2 - inputsLength;

    drive(bundle, bundleLength, inputs);

    if (const auto copy = velmo::fuzz::withMatchingHash(bundle, bundleLength))
        drive(copy->data(), copy->size(), inputs);
    return 0;
}
