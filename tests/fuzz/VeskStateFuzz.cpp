// The indicators' stored chart state ("vesk.chart.state") and each bundle's
// stored settings, read at launch from the settings file: any bytes load
// without a crash, each entry's inputs and colours read back, and a change
// writes a state that loads again with the same indicators.
#include "core/Defaults.h"
#include "core/detail/Json.h"
#include "scripting/VeskLibrary.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmo;
    const QString key = QString::fromLatin1(VeskLibrary::kStateKey);
    // A folder that cannot be made: the store keeps its values in memory only.
    Defaults defaults(QStringLiteral("/dev/null/velmo-fuzz/defaults.json"));
    defaults.setData(key, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    VeskLibrary library(defaults);
    const auto entries = library.entries();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const VeskJson inputs = detail::parseJson<VeskJson>(it->inputs.toStdString());
        if (inputs.is_object()) {
            for (const auto& item : inputs.items())
                (void)library.inputValue(it.key(), QString::fromStdString(item.key()));
        }
        for (int position = 0; position < 4; ++position)
            (void)library.plotColor(it.key(), position);
    }
    if (entries.isEmpty())
        return 0;
    library.setInput(entries.constBegin().key(), QStringLiteral("length"), VeskJson(14));
    const VeskLibrary again(defaults);
    if (again.entries().keys() != library.entries().keys())
        std::abort();
    return 0;
}
