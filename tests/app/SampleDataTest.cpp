// The built-in sample account: every fixture decodes silently into the model's
// fields, and a broken fixture is named on the error stream with the
// decoder's own description while its field keeps its empty value.
#include "app/SampleData.h"
#include "core/APIClient.h"
#include "core/Defaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>

using namespace velmo;
using namespace velmo::terminal;

namespace {

// An error stream the test reads back.
class Captured {
public:
    // The error stream is an anonymous temporary file; std::tmpfile can return null, which the
    // destructor checks before closing.
    Captured() : m_file(std::tmpfile()) {}
    ~Captured()
    {
        if (m_file)
            std::fclose(m_file);
    }
    std::FILE* file() const { return m_file; }
    std::string text() const
    {
        // Flushes first so text still held in the stream's buffer reaches the file, then rewinds,
        // so each call returns everything written so far rather than only what came since the last
        // call.
        std::fflush(m_file);
        std::rewind(m_file);
        std::string all;
        char buffer[512];
        size_t read = 0;
        // Reads 512 bytes at a time until fread returns 0 at the end of the file.
        while ((read = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            all.append(buffer, read);
        return all;
    }

private:
    std::FILE* m_file;
};

// Builds the expected message from the same parser on the same broken text, so the test matches
// the decoder's wording without copying it; text that parses yields "parsed: …", which no error
// line can equal, so the comparison then fails.
std::string parseErrorOf(const std::string& text)
{
    try {
        const nlohmann::json parsed = nlohmann::json::parse(text);
        return "parsed: " + parsed.dump();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

} // namespace

TEST(SampleData, TheBuiltInFixturesDecodeSilentlyIntoTheSampleAccount)
{
    Captured errors;
    const TerminalModel::Sample s = sample::sampleState(sample::Fixtures::builtIn(), errors.file());
    // Silent means nothing at all was written to the error stream.
    EXPECT_EQ(errors.text(), "");

    EXPECT_EQ(s.phase, TerminalModel::Phase::live);
    EXPECT_TRUE(s.connected);
    ASSERT_TRUE(s.session);
    EXPECT_EQ(s.session->login, "500100");
    EXPECT_EQ(s.session->name, "Demo Trader");
    EXPECT_EQ(s.session->serverName, "Velmo-Demo");
    EXPECT_TRUE(s.session->isDemo());
    // The logo is the default base URL with every trailing slash removed, followed by "/logo.svg":
    // a base ending in "//" loses both slashes before the path is added.
    QString host = APIClient::defaultBaseURL().toString();
    while (host.endsWith('/'))
        host.chop(1);
    EXPECT_EQ(s.session->brokerLogo, host + "/logo.svg");
    ASSERT_TRUE(s.account);
    EXPECT_EQ(s.account->chosenLeverage, 100);
    // The whole snapshot is compared as one value built from the six expected figures.
    EXPECT_EQ(s.snapshot, (Snapshot{10000, 184.35, 1204.5, 10184.35, 8979.85, 845.53}));

    ASSERT_EQ(s.symbols.size(), 5u);
    EXPECT_EQ(s.symbols[2].sym, "XAUUSD");
    EXPECT_EQ(s.symbols[2].digits, 2);
    EXPECT_EQ(s.watchlist, QStringList({"EURUSD", "GBPUSD", "XAUUSD", "USDJPY", "BTCUSD"}));
    EXPECT_EQ(s.activeSymbol, "EURUSD");
    ASSERT_EQ(s.quotes.size(), 5);
    EXPECT_DOUBLE_EQ(s.quotes.value("USDJPY").ask, 157.428);
    // Every decoded quote must carry the observed flag, not just the one checked above.
    for (const Quote& quote : s.quotes)
        EXPECT_TRUE(quote.observed);

    ASSERT_EQ(s.positions.size(), 3u);
    EXPECT_EQ(s.positions[0].magic, 771043);
    EXPECT_EQ(s.positions[0].botInstanceId, "bi_1");
    EXPECT_EQ(s.positions[0].comment, "EMA Cross Pro");
    // Members missing from a position decode to an empty optional, as the second position's
    // stop-loss and magic show.
    EXPECT_EQ(s.positions[1].sl, std::nullopt);
    // 50 * 60 * 1000 is 3,000,000, the expected gap between the second and third positions'
    // openedAt values.
    EXPECT_EQ(s.positions[2].openedAt - s.positions[1].openedAt, 50 * 60 * 1000);
    EXPECT_EQ(s.positions[1].magic, std::nullopt);
    ASSERT_EQ(s.pending.size(), 1u);
    EXPECT_EQ(s.pending[0].symbol, "USDJPY");
    ASSERT_EQ(s.history.size(), 2u);
    EXPECT_EQ(s.history[0].magic, s.positions[0].magic);
    EXPECT_EQ(s.history[1].botInstanceId, std::nullopt);
}

TEST(SampleData, ABrokenFixtureIsReportedAndLeavesItsFieldEmpty)
{
    using Fixtures = sample::Fixtures;
    using Check = std::function<void(const TerminalModel::Sample&)>;
    struct Row {
        const char* type;
        // A pointer to the Fixtures member holding the row's text, so one loop can break each
        // fixture in turn and read or write it through fixtures.*text.
        std::string Fixtures::*text;
        Check emptied;
    };
    const Row rows[] = {
        {"Session", &Fixtures::session, [](const auto& s) { EXPECT_FALSE(s.session); }},
        {"AccountInfo", &Fixtures::account, [](const auto& s) { EXPECT_FALSE(s.account); }},
        {"Snapshot", &Fixtures::figures, [](const auto& s) { EXPECT_EQ(s.snapshot, Snapshot{}); }},
        {"Array<SymbolSpec>", &Fixtures::instruments,
         [](const auto& s) {
             EXPECT_TRUE(s.symbols.empty());
             EXPECT_TRUE(s.watchlist.isEmpty());
             // The active symbol is expected to stay "EURUSD" even when no instrument decodes.
             EXPECT_EQ(s.activeSymbol, "EURUSD");
         }},
        {"Dictionary<String, Quote>", &Fixtures::quotes, [](const auto& s) { EXPECT_TRUE(s.quotes.isEmpty()); }},
        {"Array<Position>", &Fixtures::positions, [](const auto& s) { EXPECT_TRUE(s.positions.empty()); }},
        {"Array<PendingOrder>", &Fixtures::pending, [](const auto& s) { EXPECT_TRUE(s.pending.empty()); }},
        {"Array<Deal>", &Fixtures::deals, [](const auto& s) { EXPECT_TRUE(s.history.empty()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // A fresh built-in set for each row, so exactly one fixture is broken per pass.
        Fixtures fixtures = Fixtures::builtIn();
        // A trailing comma after a complete JSON value leaves the text unparseable, e.g. "[]"
        // becomes "[],".
        const std::string broken = fixtures.*row.text + ",";
        fixtures.*row.text = broken;
        Captured errors;
        const TerminalModel::Sample s = sample::sampleState(fixtures, errors.file());
        // The report is one line: "sample ", the row's type name, ": ", the parser's own message
        // and a newline.
        EXPECT_EQ(errors.text(), std::string("sample ") + row.type + ": " + parseErrorOf(broken) + "\n");
        row.emptied(s);
        // The other fields are untouched.
        EXPECT_EQ(s.phase, TerminalModel::Phase::live);
        // The built-in set has three positions, so positions are empty only in the row that breaks
        // them; any other row emptying them fails here.
        EXPECT_EQ(s.positions.empty(), row.text == &Fixtures::positions);
    }
}

TEST(SampleData, AWrongShapeIsReportedWithTheDecodersDescription)
{
    Captured errors;
    // Well-formed JSON of the wrong shape: a list where a map belongs, a
    // member of the wrong type inside a list, a missing member.
    EXPECT_FALSE(sample::decode<TerminalModel::QuoteMap>("[]", errors.file()));
    // The report for this list must name the failing element by its index, "[0]".
    EXPECT_FALSE(sample::decode<std::vector<Deal>>(R"([{"id": "x"}])", errors.file()));
    EXPECT_FALSE(sample::decode<Snapshot>("{}", errors.file()));
    EXPECT_FALSE(sample::decode<std::vector<SymbolSpec>>("{}", errors.file()));
    // Skipping empty parts drops the piece after the last newline, so four failures give exactly
    // four lines, in call order.
    const QStringList lines = QString::fromStdString(errors.text()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("sample Dictionary<String, Quote>: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("sample Array<Deal>: [0]")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("sample Snapshot: ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("sample Array<SymbolSpec>: ")) << lines[3].toStdString();
}

TEST(SampleData, TheModelIsFilledWithoutBeingStartedOrSaving)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("defaults.json");
    Defaults defaults(path);
    TerminalModel model(defaults);
    int phaseChanges = 0;
    // Counts every phaseChanged signal the fill emits.
    QObject::connect(&model, &TerminalModel::phaseChanged, [&] { ++phaseChanges; });
    sample::fillSampleModel(model);
    EXPECT_EQ(model.phase(), TerminalModel::Phase::live);
    // Filling moves the phase once, straight to live.
    EXPECT_EQ(phaseChanges, 1);
    EXPECT_TRUE(model.connected());
    ASSERT_TRUE(model.session());
    EXPECT_EQ(model.session()->login, "500100");
    EXPECT_EQ(model.activeSymbol(), "EURUSD");
    EXPECT_EQ(model.positions().size(), 3u);
    // The defaults file is never created, so filling the model writes no settings.
    EXPECT_FALSE(QFile::exists(path)) << "nothing is saved";
}
