// The register of requests in doubt as an earlier run kept it: any file ends
// in its contents or in none, never a crash; what the writer writes the
// reader always takes, and what it read writes back the same while far from
// the size limit.
#include "core/DoubtFile.h"

#include <cstdint>
#include <cstdlib>

using namespace velmo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const AccountKey account{QStringLiteral("Velmo-Demo"), QStringLiteral("5001")};
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<DoubtFile::Contents> contents = DoubtFile::decodeContents(bytes, account);
    if (!contents)
        return 0;
    const std::optional<DoubtFile::Contents> again = DoubtFile::decodeContents(DoubtFile::encode(*contents), account);
    if (!again)
        std::abort();
    if (bytes.size() <= DoubtFile::kMaxBytes / 4 && again != contents)
        std::abort();
    return 0;
}
