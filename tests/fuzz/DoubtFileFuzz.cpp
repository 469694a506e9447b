// The register of requests in doubt as an earlier run kept it: any file ends
// in its entries or in none, never a crash; what it reads writes back the same.
#include "core/DoubtFile.h"

#include <cstdint>
#include <cstdlib>

using namespace velmo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const AccountKey account{QStringLiteral("Velmo-Demo"), QStringLiteral("5001")};
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<std::vector<Doubt>> entries = DoubtFile::decode(bytes, account);
    if (entries && DoubtFile::decode(DoubtFile::encode(*entries), account) != entries)
        std::abort();
    return 0;
}
