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

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace velmo;

namespace {

constexpr qreal kScale = 2;

// The stand-in for a sheet's card: the sheet background, 16 of padding and
// the card's vertical stack.
class SheetCard : public QWidget {
public:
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
        QPainter(this).fillRect(rect(), VLDesign::Env::palette(this).sheetFill());
    }
};

QImage render(QWidget& widget)
{
    widget.show();
    QCoreApplication::processEvents(); // posted layout requests settle first
    QImage image((widget.size() * kScale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

void save(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("VELMO_PNG_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(QDir(dir).filePath(name + ".png")));
}

SymbolSpec instrument(const char* sym, const char* group, const char* name)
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
            TpLadder ladder(look.levels);
            SheetCard card(palette);
            auto* ladderCard = new TpLadderCard(ladder, look.volume, "1.2345", &card);
            card.layout()->addWidget(ladderCard);
            if (look.on && look.levels.empty())
                ladder.enable(look.volume, "1.2345");
            card.resize(420, card.sizeHint().height());
            const QImage image = render(card);
            ASSERT_FALSE(image.isNull());
            save(image, QStringLiteral("ladder-%1-%2").arg(look.name, scheme));
        }
    }
}

TEST(TradingRender, InstrumentChooserLooks)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("defaults.json"));
    TerminalModel model(defaults);
    velmo::test::installSymbols(model, {
        instrument("XAUUSD", "Metals", "Gold vs US Dollar"),
        instrument("EURUSD", "Forex", "Euro vs US Dollar"),
        instrument("GBPUSD", "Forex", "Great Britain Pound vs US Dollar, a long name that must not wrap"),
        instrument("USDJPY", "Forex", "US Dollar vs Japanese Yen"),
        instrument("BTCUSD", "crypto", "Bitcoin vs US Dollar"),
        instrument("US500", "", "S&P 500 Index"),
        instrument("XAGUSD", "Metals", "Silver vs US Dollar"),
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
            const QImage image = render(chooser);
            ASSERT_FALSE(image.isNull());
            save(image, QStringLiteral("chooser-%1%2").arg(scheme, *query ? "-search" : ""));
        }
    }
}
