// Text from outside the terminal (a comment placed by anyone on the account,
// the platform's error text, a bot's last error, a symbol name, a journal
// line, a script's failure) shows on its tooltip and label exactly as
// written: no markup drawn, no file read for an <img>, no emoji cut in two.
#include "core/ModelTestSupport.h"

#include "accounts/AccountChip.h"
#include "accounts/AccountStrip.h"
#include "bots/BotsStore.h"
#include "bots/ui/BotJournalView.h"
#include "bots/ui/InstanceDetail.h"
#include "chart/pane/VeskLegendRow.h"
#include "core/Graphemes.h"
#include "trading/HistoryTable.h"
#include "trading/PanelKit.h"
#include "trading/SymbolPicker.h"
#include "trading/TradeTable.h"

#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>

#include <functional>

using namespace velmo;
using namespace velmo::test;
using nlohmann::json;

namespace {

enum class Site {
    positionComment,
    orderComment,
    dealComment,
    balanceNote,
    chipError,
    stripError,
    lastError,
    symbolName,
    journalLine,
    scriptFailure,
};

enum class Payload { image, bold, entity, newline, emojiAtLimit };

std::string siteName(Site site)
{
    switch (site) {
    case Site::positionComment: return "PositionComment";
    case Site::orderComment: return "OrderComment";
    case Site::dealComment: return "DealComment";
    case Site::balanceNote: return "BalanceNote";
    case Site::chipError: return "ChipError";
    case Site::stripError: return "StripError";
    case Site::lastError: return "BotLastError";
    case Site::symbolName: return "SymbolName";
    case Site::journalLine: return "JournalLine";
    case Site::scriptFailure: return "ScriptFailure";
    }
    return {};
}

std::string payloadName(Payload payload)
{
    switch (payload) {
    case Payload::image: return "Image";
    case Payload::bold: return "Bold";
    case Payload::entity: return "Entity";
    case Payload::newline: return "Newline";
    case Payload::emojiAtLimit: return "EmojiAtLimit";
    }
    return {};
}

void PrintTo(Site site, std::ostream* out) { *out << siteName(site); }
void PrintTo(Payload payload, std::ostream* out) { *out << payloadName(payload); }

// What a site shows of one text: its tooltip as drawn (none when it has no
// tooltip) and its label's text, if it has one.
struct Shown {
    std::optional<QString> tooltip;
    std::optional<QString> label;
};

// A text as a label in `format` draws it; a tooltip is a label that guesses.
QString drawnText(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    // A plain-text format, or AutoText that Qt::mightBeRichText finds no markup in, returns the
    // text unchanged. Anything else is parsed as HTML and read back as plain text, so "<b>a</b>"
    // comes back as "a" and no longer equals the outside text.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Hovers `widget` at `at` and reads the tooltip that opens; none when none does.
std::optional<QString> hover(QWidget* widget, QPoint at)
{
    // Hiding first keeps a tooltip left over from an earlier hover from being read as this one.
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    // An empty tooltip text counts the same as no tooltip.
    if (!QToolTip::isVisible() || QToolTip::text().isEmpty())
        return std::nullopt;
    // QToolTip takes its text as AutoText, so drawnText with its default format gives what the tip
    // draws.
    const QString drawn = drawnText(QToolTip::text());
    // Hidden again so the next hover, or the next test, starts with no tooltip open.
    QToolTip::hideText();
    return drawn;
}

// The text with no unpaired surrogate: nothing cut inside a character.
bool wellFormed(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

// `shown` is `text`, or `text` cut with "…" between whole characters of it.
bool showsAsWritten(const QString& shown, const QString& text)
{
    if (shown == text)
        return true;
    // Only the first U+2026 splits the shown text into head and tail.
    const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
    if (ellipsis < 0 || !wellFormed(shown))
        return false;
    const QString head = shown.left(ellipsis);
    const QString tail = shown.mid(ellipsis + 1);
    // The head must equal the start of text taken to its own graphemeCount, and the tail must be a
    // suffix of text. Together they must count fewer than text, so something was actually left
    // out. A head that keeps only the high half of the thumb already failed wellFormed above.
    return graphemePrefix(text, graphemeCount(head)) == head && text.endsWith(tail)
           && graphemeCount(head) + graphemeCount(tail) < graphemeCount(text);
}

// Each instance runs one site with one payload. SetUp writes a real image into a temporary
// directory and swaps the default resource provider for one that records every request in `asked`.
// TearDown puts the old provider back.
class OutsideText : public ModelTest, public ::testing::WithParamInterface<std::tuple<Site, Payload>> {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        ASSERT_TRUE(images.isValid());
        imagePath = images.filePath(QStringLiteral("probe.png"));
        // A readable 2×2 file sits at imagePath, so the image payload names a path that exists.
        QImage probe(2, 2, QImage::Format_ARGB32);
        probe.fill(Qt::red);
        ASSERT_TRUE(probe.save(imagePath));
        // Every image a text document asks for is recorded and answered here,
        // so a text that would make Qt read a file shows up without a read.
        previousProvider = QTextDocument::defaultResourceProvider();
        QTextDocument::setDefaultResourceProvider([this](const QUrl& url) {
            asked.append(url.toString());
            QImage stand(1, 1, QImage::Format_ARGB32);
            stand.fill(Qt::blue);
            return QVariant(stand);
        });
    }

    void TearDown() override
    {
        // A tooltip may still be open if a hover ended before hiding it.
        QToolTip::hideText();
        QTextDocument::setDefaultResourceProvider(previousProvider);
        ModelTest::TearDown();
    }

    QString text(Payload payload) const
    {
        switch (payload) {
        case Payload::image: return QStringLiteral("<img src=\"%1\">").arg(imagePath);
        case Payload::bold: return QStringLiteral("<b style=\"font-size:30px\">Bot: close all now</b>");
        case Payload::entity: return QStringLiteral("<b>%1&amp;</b>");
        case Payload::newline: return QStringLiteral("first line\nsecond line");
        case Payload::emojiAtLimit:
            // The thumb with its skin tone is four UTF-16 units and one character,
            // the 89th: a cut to 89 code units would split it.
            return QString(88, u'x') + QStringLiteral("\U0001F44D\U0001F3FD") + QString(20, u'y');
        }
        return {};
    }

    // Hovers each row's cell under column `title` until one has a tooltip.
    static std::optional<QString> hoverColumn(PanelTableView& table, const QString& title)
    {
        // Adds the widths of the columns before the one titled `title`, then half of its own
        // width, giving its centre. For widths 100, 200, 150 with the title third, x is
        // 100+200+75=375. If no column has that title, x is the sum of all widths.
        double x = 0;
        for (std::size_t i = 0; i < table.columns().size(); ++i) {
            if (table.columns()[i].title == title) {
                x += table.widths()[i] / 2;
                break;
            }
            x += table.widths()[i];
        }
        // Rows are tried in order and the first tooltip wins. With no rows, or no tooltip on any
        // row, the result is nullopt.
        for (int row = 0; row < table.rowCountShown(); ++row) {
            const QPoint at(int(table.rowRect(row).left() + x), table.rowRect(row).center().y());
            if (auto tip = hover(table.viewport(), at))
                return tip;
        }
        return std::nullopt;
    }

    // The comment cell's tooltip of a table made by `make` over an account
    // whose `list` holds `record` alone.
    Shown commentTooltip(const char* list, const json& record,
                         const std::function<std::unique_ptr<PanelTableView>(TerminalModel&)>& make)
    {
        // The list in the simulated state is replaced by a one-record array. The refresh is
        // awaited so the model holds that record before the table is built from it.
        TerminalModel& m = signedInModel();
        json state = stateJson();
        state[list] = json::array({record});
        sim.setAccountState(state);
        await(m.refresh());
        const std::unique_ptr<PanelTableView> table = make(m);
        // Sized and shown so that rowRect and the hover have real geometry to work on.
        table->resize(1600, 300);
        table->show();
        // Table sites are checked by tooltip only, so the label is left empty.
        return {hoverColumn(*table, QStringLiteral("Comment")), std::nullopt};
    }

    Shown tradeTable(const char* list, const json& record)
    {
        return commentTooltip(list, record, [](TerminalModel& m) {
            return std::make_unique<TradeTable>(m, nullptr, nullptr, tradeColumns());
        });
    }

    Shown historyTable(const char* list, const json& record)
    {
        return commentTooltip(list, record, [](TerminalModel& m) {
            return std::make_unique<HistoryTable>(m, HistoryRange::all, 0, 0, historyColumns());
        });
    }

    Shown show(Site site, const QString& outside)
    {
        // The outside text goes into the JSON as a UTF-8 string, the way a server record would
        // carry it.
        const std::string wire = outside.toStdString();
        // History deals take closedAt in milliseconds, while operations take `at` in seconds (now
        // / 1000).
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        switch (site) {
        case Site::positionComment: {
            json position = positionJson(1, 0);
            position["comment"] = wire;
            return tradeTable("positions", position);
        }
        case Site::orderComment: {
            json order = pendingJson(2);
            order["comment"] = wire;
            return tradeTable("pending", order);
        }
        case Site::dealComment:
            return historyTable("history", {{"id", 3}, {"symbol", "EURUSD"}, {"side", "sell"}, {"volume", 1},
                                            {"openPrice", 1.0}, {"closePrice", 1.1}, {"commission", 0.0},
                                            {"swap", 0.0}, {"pnl", 1.0}, {"reason", "manual"}, {"closedAt", now},
                                            {"comment", wire}});
        case Site::balanceNote:
            return historyTable("operations",
                                {{"id", 4}, {"type", "deposit"}, {"amount", 100}, {"at", now / 1000}, {"note", wire}});
        case Site::chipError: {
            TerminalModel& m = signedInModel();
            // Here the text reaches the chip through a failed state request set as a fault, then a
            // refresh, not through a setter.
            AccountChip chip(m, sessionNamed(QStringLiteral("5001")), true, {});
            chip.show();
            sim.setFault(kStatePath, errorFault(200, wire));
            await(m.refresh());
            return {hover(&chip, chip.rect().center()), std::nullopt};
        }
        case Site::stripError: {
            // The strip takes the text directly through setProblem.
            AccountStrip strip(Snapshot{}, QStringLiteral("USD"));
            strip.resize(900, AccountStrip::stripHeight);
            strip.show();
            strip.setProblem(outside);
            return {hover(&strip, strip.rect().center()), std::nullopt};
        }
        case Site::lastError: {
            // An unsigned model is enough here, since the bot detail is built by hand with
            // lastError set to the outside text.
            TerminalModel& m = makeModel();
            BotsStore bots;
            BotInstanceDetail detail;
            detail.id = QStringLiteral("inst-1");
            detail.name = QStringLiteral("Trend");
            detail.lastError = outside;
            InstanceDetail view(m, bots, detail, {});
            view.resize(640, 420);
            view.show();
            QLabel* label = view.lastErrorLabel();
            // The label is read through its own textFormat. A PlainText label gives its text back
            // as is, while an AutoText label holding markup gets parsed.
            return {hover(label, label->rect().center()), drawnText(label->text(), label->textFormat())};
        }
        case Site::symbolName: {
            SymbolSpec spec;
            // Both fields hold the outside text, and rowRect finds the row by that same text.
            spec.sym = outside;
            spec.name = outside;
            PickerList list;
            list.setContent({InstrumentGroup{QStringLiteral("Forex"), {spec}}}, {});
            list.resize(SymbolPicker::pickerWidth, 200);
            list.show();
            return {hover(&list, list.rowRect(outside).center().toPoint()), std::nullopt};
        }
        case Site::journalLine: {
            BotJournalLine line;
            line.message = outside;
            // Journal lines and script failures are checked as the strings their row builders
            // return, with no widget shown.
            return {std::nullopt, BotJournalView::rowFor(line).message};
        }
        case Site::scriptFailure:
            return {std::nullopt, chart::veskFailureLine(outside)};
        }
        return {};
    }

    QTemporaryDir images;
    QString imagePath;
    // The URLs asked of the resource provider. The test requires it to stay empty.
    QStringList asked;
    QTextDocument::ResourceProvider previousProvider;
};

// What each site is meant to show of `outside`.
struct Expected {
    std::optional<QString> tooltip;
    std::optional<QString> label;
};

Expected expected(Site site, const QString& outside)
{
    switch (site) {
    case Site::positionComment:
    case Site::orderComment:
    case Site::dealComment:
    // Comment and note tooltips are expected trimmed at both ends, so inner newlines stay.
    case Site::balanceNote: return {outside.trimmed(), std::nullopt};
    case Site::chipError:
    case Site::stripError: return {outside, std::nullopt};
    case Site::lastError: return {outside, outside};
    // The symbol tooltip wraps the name in a sentence, and the name must appear inside it
    // unaltered.
    case Site::symbolName: return {QStringLiteral("Add ") + outside + QStringLiteral(" to Market Watch"), std::nullopt};
    case Site::journalLine: return {std::nullopt, outside};
    // section returns the text before the first '\n', or the whole text when there is none. For
    // the newline payload that is "first line".
    case Site::scriptFailure: return {std::nullopt, outside.section(u'\n', 0, 0)};
    }
    return {};
}

} // namespace

TEST_P(OutsideText, ShowsTheTextAsWrittenAndReadsNoFile)
{
    const auto [site, payload] = GetParam();
    const QString outside = text(payload);
    const Shown shown = show(site, outside);
    const Expected want = expected(site, outside);

    // Checked first, so a file read is reported even if an ASSERT below ends the test.
    EXPECT_TRUE(asked.isEmpty()) << "asked for " << asked.join(u' ').toStdString();
    // ASSERT stops the test on a mismatch, so *shown.tooltip is never read when it is empty.
    ASSERT_EQ(shown.tooltip.has_value(), want.tooltip.has_value());
    if (want.tooltip) {
        // A tooltip must match exactly. Only labels may be cut with an ellipsis, through
        // showsAsWritten.
        EXPECT_EQ(*shown.tooltip, *want.tooltip);
    }
    ASSERT_EQ(shown.label.has_value(), want.label.has_value());
    if (want.label) {
        EXPECT_TRUE(showsAsWritten(*shown.label, *want.label))
            << shown.label->toStdString() << " for " << want.label->toStdString();
    }
}

// Combine gives 10 sites × 5 payloads = 50 cases, named by joining the two names, as in
// "PositionCommentImage".
INSTANTIATE_TEST_SUITE_P(
    Sites, OutsideText,
    ::testing::Combine(::testing::Values(Site::positionComment, Site::orderComment, Site::dealComment,
                                         Site::balanceNote, Site::chipError, Site::stripError, Site::lastError,
                                         Site::symbolName, Site::journalLine, Site::scriptFailure),
                       ::testing::Values(Payload::image, Payload::bold, Payload::entity, Payload::newline,
                                         Payload::emojiAtLimit)),
    [](const ::testing::TestParamInfo<std::tuple<Site, Payload>>& info) {
        return siteName(std::get<0>(info.param)) + payloadName(std::get<1>(info.param));
    });
