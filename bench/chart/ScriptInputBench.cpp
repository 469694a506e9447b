// One keystroke in a script indicator's number field: the typed text read and
// clamped, then the library's setInput (store the 20-input object and write
// the settings) with the indicator closed, so nothing is recalculated.
#include "chart/sheets/IndicatorSettingsRules.h"
#include "core/Defaults.h"
#include "scripting/VeskLibrary.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velmo;

static void BM_ScriptInputKeystroke(benchmark::State& state)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    VeskLibrary library(defaults);
    const QString id = QStringLiteral("ind-bench");
    for (int i = 0; i < 20; ++i)
        library.setInput(id, QStringLiteral("input%1").arg(i), VeskJson(i * 1.5));
    const QString texts[] = {QStringLiteral("1"), QStringLiteral("14"), QStringLiteral("14.5"), QStringLiteral("145")};
    std::size_t n = 0;
    for (auto _ : state) {
        const QString& text = texts[n++ % 4];
        if (chart::sheetrules::committableWhileTyping(text, 0.0, 1000.0))
            library.setInput(id, QStringLiteral("input7"), chart::sheetrules::numberInputValue(text, "float", 0.0, 1000.0));
    }
}
BENCHMARK(BM_ScriptInputKeystroke)->Unit(benchmark::kMicrosecond);
