// Renders the ladder card and the instrument chooser, light and dark at
// twice the pixel density, and writes them to $VELMO_PNG_DIR when it is set
// for a person to look at; otherwise only checks that every look paints.
#include "support/ModelState.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLSearchField.h"
#include "trading/InstrumentChooser.h"
#include "trading/TpLadder.h"
#include "trading/TpLadderCard.h"
#include "support/Pictures.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace velmo;

namespace {

// The stand-in for a sheet's card: the sheet background, 16 of padding and
// the card's vertical stack.
class SheetCard : public QWidget {
public:
    // The palette and the in-sheet flag are set on the card itself before its layout exists, and
    // paintEvent reads the palette back from the same place. The margins of 16 on each side and
    // the spacing taken from TpLadderCard::stackSpacing give the ladder card the room it has
    // inside a sheet.
    explicit SheetCard(const VLDesign::Palette& palette)
    {
        VLDesign::Env::palette.set(this, palette);
        VLDesign::Env::inSheet.set(this, true);
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(16, 16, 16, 16);
        stack->setSpacing(TpLadderCard::stackSpacing);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // This fills the whole rectangle, so the picture has an opaque sheet background even
        // though tradingRender asks for a transparent one.
        QPainter(this).fillRect(rect(), VLDesign::Env::palette(this).sheetFill());
    }
};

// The widget is shown first and posted events are processed before rendering, so the layout has
// settled when the picture is taken. The transparent background leaves only what the widget itself
// paints.
QImage tradingRender(QWidget& widget)
{
    widget.show();
    QCoreApplication::processEvents(); // posted layout requests settle first
    return velmo::test::renderPicture(widget, Qt::transparent);
}

// Every chooser instrument shares 5 digits and an open market; only the symbol, group and name
// differ between them.
SymbolSpec tradingInstrument(const char* sym, const char* group, const char* name)
{
    SymbolSpec s;
    s.sym = sym;
    s.group = group;
    s.name = name;
    s.digits = 5;
    s.open = true;
    return s;
}

} // namespace

TEST(TradingRender, LadderCardLooks)
{
    struct Look {
        const char* name;
        double volume;
        std::vector<TpLevel> levels;
        bool on;
    };
    // The five looks cover these cases. "off" has no levels and stays disabled. "two" has no
    // levels but is turned on after the card is built. In "partial" the levels sum to 0.6 of a
    // volume of 1. In "four-over" four levels of 0.1 sum to 0.4 against a volume of 0.3. In "one"
    // a single level carries the whole 2000.
    const Look looks[] = {
        {"off", 0.3, {}, false},
        {"two", 0.3, {}, true},
        {"partial", 1, {{1.0842, 0.3}, {1.0875, 0.3}}, true},
        {"four-over", 0.3, {{1.0842, 0.1}, {1.0875, 0.1}, {1.091, 0.1}, {1.0955, 0.1}}, true},
        {"one", 2000, {{151.25, 2000}}, true},
    };
    for (const auto& [scheme, palette] :
         {std::pair{"light", VLDesign::Theme::light()}, std::pair{"dark", VLDesign::Theme::dark()}}) {
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(look.name) + " " + scheme);
            // The ladder is declared before the card, so it is destroyed after the card and its
            // child ladder card.
            TpLadder ladder(look.levels);
            SheetCard card(palette);
            // The ladder card is parented to the card, which deletes it; the layout adds it only
            // on the next line.
            auto* ladderCard = new TpLadderCard(ladder, look.volume, "1.2345", &card);
            card.layout()->addWidget(ladderCard);
            // Only "two" matches this test: enable runs with volume 0.3 and price "1.2345" after
            // the ladder card already exists.
            if (look.on && look.levels.empty())
                ladder.enable(look.volume, "1.2345");
            // The width is held at 420, and the height comes from the sizeHint of the filled
            // layout, so each look gets the height its rows need.
            card.resize(420, card.sizeHint().height());
            const QImage image = tradingRender(card);
            ASSERT_FALSE(image.isNull());
            // The file name joins the look and the scheme, for example "ladder-partial-dark.png";
            // the save is expected to succeed whether or not a picture directory is set.
            EXPECT_TRUE(velmo::test::savePicture(image, QStringLiteral("ladder-%1-%2.png").arg(look.name, scheme)));
        }
    }
}

TEST(TradingRender, InstrumentChooserLooks)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("defaults.json"));
    TerminalModel model(defaults);
    velmo::test::installSymbols(model, {
        tradingInstrument("XAUUSD", "Metals", "Gold vs US Dollar"),
        tradingInstrument("EURUSD", "Forex", "Euro vs US Dollar"),
        tradingInstrument("GBPUSD", "Forex", "Great Britain Pound vs US Dollar, a long name that must not wrap"),
        tradingInstrument("USDJPY", "Forex", "US Dollar vs Japanese Yen"),
        tradingInstrument("BTCUSD", "crypto", "Bitcoin vs US Dollar"),
        tradingInstrument("US500", "", "S&P 500 Index"),
        tradingInstrument("XAGUSD", "Metals", "Silver vs US Dollar"),
    });
    for (const auto& [scheme, palette] :
         {std::pair{"light", VLDesign::Theme::light()}, std::pair{"dark", VLDesign::Theme::dark()}}) {
        for (const char* query : {"", "usd"}) {
            SCOPED_TRACE(std::string(scheme) + " " + query);
            InstrumentChooser chooser(model, "EURUSD");
            VLDesign::Env::palette.set(&chooser, palette);
            chooser.show();
            if (*query)
                chooser.searchField()->setText(query);
            const QImage image = tradingRender(chooser);
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(
                velmo::test::savePicture(image, QStringLiteral("chooser-%1%2.png").arg(scheme, *query ? "-search" : "")));
        }
    }
}
