// Numbers typed in any script's digits reach the platform as the number the
// trader sees, under an English and a German locale alike: the ticket, both
// editors and the price alert sheet, each through its real request to the
// simulator. A field that shows text that does not read is the sheet's
// problem and nothing is sent: never null, never left out, never the value
// from before.
#include "trading/AlertSheets.h"
#include "trading/OrderEditors.h"
#include "trading/OrderTicketModel.h"

#include "QtPrinters.h"
#include "TicketTestSupport.h"
#include "core/GermanLocale.h"
#include "design/VLButton.h"

#include <QLabel>

#include <memory>

using namespace velmo;

namespace {

// One typed entry: text is the exact input, and read is the number the request must carry.
struct Typed {
    const char* name;
    QString text;
    std::optional<double> read; // none: the field does not read
};

// Stop-loss prices near EURUSD's quotes (bid 1.085), each script with its own point.
const Typed kStops[] = {
    {"ASCII", "1.07950", 1.0795},
    {"ASCII comma", "1,07950", 1.0795},
    {"Arabic-Indic", "١٫٠٧٩٥٠", 1.0795},
    {"Extended Arabic-Indic", "۱٫۰۷۹۵۰", 1.0795},
    {"Devanagari", "१.०७९५०", 1.0795},
    {"full-width", "１．０７９５０", 1.0795},
    {"lone Arabic separator", "٫", std::nullopt},
    {"lone point", ".", std::nullopt},
    {"vulgar fraction", "1½", std::nullopt},
    {"superscript", "1.0²", std::nullopt},
};

// Volumes in lots for the ticket (EURUSD: 0.1 to 100, step 0.01).
const Typed kVolumes[] = {
    {"ASCII", "5", 5.0},
    {"Arabic-Indic", "٥", 5.0},
    {"Extended Arabic-Indic", "۵", 5.0},
    {"Devanagari", "५", 5.0},
    {"full-width", "５", 5.0},
    {"Arabic-Indic with separator", "٠٫٥", 0.5},
    {"lone point", ".", std::nullopt},
    {"vulgar fraction", "½", std::nullopt},
};

// The locale the terminal runs under; the reading must not depend on it.
class LocaleGuard {
public:
    // The current default locale is captured before any change so the destructor can restore it.
    // "de_DE" installs a test::GermanLocale; every other name sets English (United States) as the
    // default.
    explicit LocaleGuard(const std::string& name) : m_before(QLocale())
    {
        if (name == "de_DE")
            m_german = std::make_unique<test::GermanLocale>();
        else
            QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~LocaleGuard()
    {
        // The German locale object is released first, so the saved default set on the next line is
        // what stays in force.
        m_german.reset();
        QLocale::setDefault(m_before);
    }

private:
    QLocale m_before;
    std::unique_ptr<test::GermanLocale> m_german;
};

// The fixture runs once per locale name. SetUp installs the locale only after the ticket fixture
// is ready, and TearDown removes it before that fixture is torn down, mirroring the order.
class TypedDigitsTest : public test::TicketTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        TicketTest::SetUp();
        m_locale = std::make_unique<LocaleGuard>(GetParam());
    }
    void TearDown() override
    {
        m_locale.reset();
        TicketTest::TearDown();
    }

    // A buy position with a stop at 1.07000, on both sides.
    Position heldPosition(std::int64_t id)
    {
        nlohmann::json position = test::positionJson(id, 0);
        position["sl"] = 1.07;
        return holdPosition(position);
    }

    // A buy limit at 1.05000 with a stop at 1.04000, on both sides.
    PendingOrder heldOrder(std::int64_t id)
    {
        nlohmann::json order = test::pendingJson(id);
        order["sl"] = 1.04;
        return holdOrder(order);
    }

private:
    std::unique_ptr<LocaleGuard> m_locale;
};

// The worst case: a stop typed in Arabic-Indic digits was saved as "sl": null,
// removing the position's stop, and the save reported success.
TEST_P(TypedDigitsTest, PositionEditorStopLoss)
{
    // The id is pre-incremented, so the rows use 101, 102 and so on. Each row gets its own
    // position and path, so requests(path) counts only that row's saves.
    std::int64_t id = 100;
    for (const Typed& row : kStops) {
        SCOPED_TRACE(row.name);
        const std::string path = "/client/positions/" + std::to_string(++id);
        PositionEditorModel editor(*model, heldPosition(id));
        editor.start();
        editor.setSlText(row.text);
        if (row.read) {
            EXPECT_EQ(editor.shownProblem(), std::nullopt);
            ASSERT_TRUE(editor.saveEnabled());
            editor.save();
            // settle waits until the save has finished, so lastBody sees the request this row
            // sent.
            ASSERT_TRUE(settle(editor));
            const nlohmann::json body = lastBody(path);
            // The type is checked before get, so a null "sl" fails here with the body printed
            // instead of throwing.
            ASSERT_TRUE(body["sl"].is_number()) << body.dump();
            EXPECT_DOUBLE_EQ(body["sl"].get<double>(), *row.read);
        } else {
            EXPECT_EQ(editor.shownProblem(), QStringLiteral("Stop loss is not a number."));
            EXPECT_FALSE(editor.saveEnabled());
            // save is called on a disabled editor on purpose: it must neither turn busy nor send
            // anything.
            editor.save();
            EXPECT_FALSE(editor.busy());
            EXPECT_EQ(requests(path), 0u);
            EXPECT_EQ(model->positions().front().sl, 1.07);
        }
    }
}

TEST_P(TypedDigitsTest, PositionEditorTakeProfitAndTrail)
{
    // The expectations below read "١٫١٢" as 1.12 and "١٥" as 15, both typed with Arabic-Indic
    // digits.
    PositionEditorModel editor(*model, heldPosition(200));
    editor.start();
    editor.setTpText("١٫١٢");
    editor.setTrailText("١٥");
    editor.save();
    ASSERT_TRUE(settle(editor));
    const nlohmann::json body = lastBody("/client/positions/200");
    EXPECT_DOUBLE_EQ(body["tp"].get<double>(), 1.12);
    EXPECT_DOUBLE_EQ(body["trailDistance"].get<double>(), 15);

    // A second editor starts from the position as the model now holds it after the first save.
    PositionEditorModel again(*model, model->positions().front());
    again.start();
    again.setTrailText("½");
    EXPECT_EQ(again.shownProblem(), QStringLiteral("Trailing stop is not a number."));
    EXPECT_FALSE(again.saveEnabled());
    // Clearing the trail text clears its problem, so the take profit problem becomes the one
    // shown.
    again.setTrailText("");
    again.setTpText(".");
    EXPECT_EQ(again.shownProblem(), QStringLiteral("Take profit is not a number."));
    EXPECT_FALSE(again.saveEnabled());
    again.save();
    // The count is still 1: only the first editor's save reached the path, and the disabled save
    // sent nothing.
    EXPECT_EQ(requests("/client/positions/200"), 1u);
}

TEST_P(TypedDigitsTest, PendingEditorPriceAndStopLoss)
{
    // Here the ids run from 301, apart from the position ids used above.
    std::int64_t id = 300;
    for (const Typed& row : kStops) {
        SCOPED_TRACE(row.name);
        const std::string path = "/client/pending/" + std::to_string(++id);
        PendingEditorModel editor(*model, heldOrder(id));
        editor.start();
        // The price is typed in Arabic-Indic digits on every row and must arrive as 1.06, so price
        // and stop are read in the same save.
        editor.setPriceText("١٫٠٦");
        editor.setSlText(row.text);
        if (row.read) {
            ASSERT_TRUE(editor.saveEnabled());
            editor.save();
            ASSERT_TRUE(settle(editor));
            const nlohmann::json body = lastBody(path);
            EXPECT_DOUBLE_EQ(body["price"].get<double>(), 1.06);
            ASSERT_TRUE(body["sl"].is_number()) << body.dump();
            EXPECT_DOUBLE_EQ(body["sl"].get<double>(), *row.read);
        } else {
            EXPECT_EQ(editor.shownProblem(), QStringLiteral("Stop loss is not a number."));
            EXPECT_FALSE(editor.saveEnabled());
            editor.save();
            EXPECT_EQ(requests(path), 0u);
            EXPECT_EQ(model->pending().front().sl, 1.04);
        }
    }
    // Id 399 lies beyond the ten rows (301 to 310), so this order is fresh.
    PendingEditorModel editor(*model, heldOrder(399));
    editor.start();
    // A fraction sign in the price disables saving just as it does in the stop.
    editor.setPriceText("1½");
    EXPECT_EQ(editor.shownProblem(), QStringLiteral("Order price is not a number."));
    EXPECT_FALSE(editor.saveEnabled());
}

// The ticket sent the order without "sl" while its field showed one.
TEST_P(TypedDigitsTest, TicketStopLoss)
{
    for (const Typed& row : kStops) {
        SCOPED_TRACE(row.name);
        // The count is taken before each row, since all rows share the one "/client/orders" path.
        const std::size_t before = requests("/client/orders");
        OrderTicketModel ticket(*model, QStringLiteral("EURUSD"), std::nullopt);
        ticket.configure();
        ticket.setSlText(row.text);
        if (row.read) {
            ASSERT_TRUE(ticket.sendEnabled());
            ticket.submit();
            ASSERT_TRUE(settle(ticket));
            ASSERT_EQ(requests("/client/orders"), before + 1);
            const nlohmann::json body = lastBody("/client/orders");
            // The key is checked first, so an order sent without "sl" fails with the body printed.
            ASSERT_TRUE(body.contains("sl")) << body.dump();
            EXPECT_DOUBLE_EQ(body["sl"].get<double>(), *row.read);
        } else {
            EXPECT_EQ(ticket.shownProblem(), QStringLiteral("Stop loss is not a number."));
            EXPECT_FALSE(ticket.sendEnabled());
            ticket.submit();
            EXPECT_FALSE(ticket.busy());
            EXPECT_EQ(requests("/client/orders"), before);
        }
    }
}

// The ticket sent the previous volume while its field showed 5 in Arabic-Indic digits.
TEST_P(TypedDigitsTest, TicketVolume)
{
    for (const Typed& row : kVolumes) {
        SCOPED_TRACE(row.name);
        const std::size_t before = requests("/client/orders");
        OrderTicketModel ticket(*model, QStringLiteral("EURUSD"), std::nullopt);
        ticket.configure();
        ticket.typeVolume(row.text);
        if (row.read) {
            // The ticket's own volume must already equal the reading before sending, not keep an
            // earlier value.
            EXPECT_DOUBLE_EQ(ticket.volume(), *row.read);
            ASSERT_TRUE(ticket.sendEnabled());
            ticket.submit();
            ASSERT_TRUE(settle(ticket));
            ASSERT_EQ(requests("/client/orders"), before + 1);
            EXPECT_DOUBLE_EQ(lastBody("/client/orders")["volume"].get<double>(), *row.read);
        } else {
            EXPECT_EQ(ticket.shownProblem(), QStringLiteral("Volume is not a number."));
            EXPECT_FALSE(ticket.sendEnabled());
            ticket.submit();
            EXPECT_EQ(requests("/client/orders"), before);
        }
    }
}

TEST_P(TypedDigitsTest, TicketPendingPriceAndLadder)
{
    // The 1.08 and the typed "١٫٠٧" lead to a request whose limitPrice is 1.07.
    OrderTicketModel ticket(*model, QStringLiteral("EURUSD"), 1.08);
    ticket.configure();
    ticket.setPriceText("١٫٠٧");
    // The ladder is enabled with volume 0.1 and an empty price. Its two rows then mix scripts: row
    // 0 uses Arabic-Indic for price and lots, and row 1 uses Devanagari for the price and
    // full-width digits for the lots.
    ticket.ladder().enable(0.1, "");
    ticket.ladder().setPrice(0, "١٫٠٩");
    ticket.ladder().setLots(0, "٠٫٠٥");
    ticket.ladder().setPrice(1, "१.१०");
    ticket.ladder().setLots(1, "０．０５");
    ticket.submit();
    ASSERT_TRUE(settle(ticket));
    EXPECT_EQ(ticket.problem(), std::nullopt);
    const nlohmann::json body = lastBody("/client/orders");
    EXPECT_DOUBLE_EQ(body["limitPrice"].get<double>(), 1.07);
    // Exactly two take profits are expected, one for each ladder row that was filled in.
    ASSERT_EQ(body["tps"].size(), 2u);
    EXPECT_DOUBLE_EQ(body["tps"][0]["price"].get<double>(), 1.09);
    EXPECT_DOUBLE_EQ(body["tps"][1]["price"].get<double>(), 1.1);
    EXPECT_DOUBLE_EQ(body["tps"][1]["volume"].get<double>(), 0.05);

    // A take profit that does not read counts only while the ladder leaves it the job.
    OrderTicketModel other(*model, QStringLiteral("EURUSD"), 1.08);
    other.configure();
    other.setTpText(".");
    EXPECT_EQ(other.shownProblem(), QStringLiteral("Take profit is not a number."));
    // Enabling the ladder with "1.09" removes the take profit problem while the "." stays in that
    // field.
    other.ladder().enable(0.1, "1.09");
    EXPECT_EQ(other.shownProblem(), std::nullopt);
    // A price that does not read shows its problem and blocks sending even with the ladder on.
    other.setPriceText(".");
    EXPECT_EQ(other.shownProblem(), QStringLiteral("Order price is not a number."));
    EXPECT_FALSE(other.sendEnabled());
}

TEST_P(TypedDigitsTest, PriceAlertSheet)
{
    // The problem line is found by scanning the sheet's labels. The first label visible within the
    // sheet whose text ends in " is not a number." is returned, or an empty string if there is
    // none.
    const auto problemShown = [](const PriceAlertSheet& sheet) {
        for (const QLabel* label : sheet.findChildren<QLabel*>()) {
            // isVisibleTo judges against the sheet, so hidden labels are skipped even though the
            // sheet itself is never shown.
            if (label->isVisibleTo(&sheet) && label->text().endsWith(QStringLiteral(" is not a number.")))
                return label->text();
        }
        return QString();
    };
    for (const Typed& row : kStops) {
        SCOPED_TRACE(row.name);
        const std::size_t before = requests("/client/alerts");
        bool dismissed = false;
        // The callback sets dismissed, which is how a successful save is detected below.
        PriceAlertSheet sheet(*model, QStringLiteral("EURUSD"), 1.2, std::nullopt, [&] { dismissed = true; });
        sheet.setPriceText(row.text);
        if (row.read) {
            EXPECT_EQ(problemShown(sheet), QString());
            ASSERT_TRUE(sheet.saveButton()->isEnabled());
            sheet.save();
            // Waits up to 30000 ms for dismissal before reading the request the simulator
            // recorded.
            ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed; }, 30000));
            const auto request = sim.lastRequest("/client/alerts");
            ASSERT_TRUE(request);
            EXPECT_DOUBLE_EQ(request->json()["price"].get<double>(), *row.read);
        } else {
            EXPECT_EQ(problemShown(sheet), QStringLiteral("Alert price is not a number."));
            EXPECT_FALSE(sheet.saveButton()->isEnabled());
            sheet.save();
            EXPECT_FALSE(sheet.busy());
            EXPECT_EQ(requests("/client/alerts"), before);
        }
    }
}

// Every test runs under "en_US" and "de_DE", and the parameter itself names each instance.
INSTANTIATE_TEST_SUITE_P(Locales, TypedDigitsTest, ::testing::Values("en_US", "de_DE"),
                         [](const auto& info) { return info.param; });

} // namespace
