// The terminal signed in to an account whose every outside text is 10,000
// characters long (the account, broker and server names, an instrument's
// name and symbol, a position's comment): the window keeps its size, and the
// top bar, the account strip, the market watch and the panel keep every
// control in view.
#include "ShellFixture.h"

#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "support/ControlsInside.h"
#include "support/LongText.h"
#include "support/Pictures.h"

using nlohmann::json;

namespace velmo::test {
namespace {

const std::string kLong = velmo::test::longText("Northwind Capital Markets Limited Professional Clients Segregated ");

class LongTextShell : public ShellTest {};

TEST_F(LongTextShell, TheWindowsControlsStayInView)
{
    json s = stateJson();
    s["account"]["name"] = kLong;
    s["account"]["brokerName"] = kLong;
    s["account"]["serverName"] = kLong;
    json gold = symbolJson("XAUUSD");
    gold["name"] = kLong;
    s["symbols"].push_back(gold);
    s["quotes"]["XAUUSD"] = {{"bid", 2300.1}, {"ask", 2300.5}, {"observed", true}};
    json position = positionJson(31, 48.2);
    position["comment"] = kLong;
    s["positions"] = json::array({position});
    sim.setAccountState(s);
    rememberToken();
    terminal::VelmoTerminalApp& terminal = start();
    ASSERT_TRUE(waitForPhase(TerminalModel::Phase::live));
    QApplication::processEvents();
    QWidget& window = *terminal.window();
    EXPECT_EQ(window.size(), terminal::kDefaultWindowSize) << "the window kept its size";

    const ControlsInBox shown = controlsInBox(window, window);
    EXPECT_TRUE(shown.outside.isEmpty()) << shown.outside.join(", ").toStdString();
    EXPECT_GT(shown.checked, 10);
    if (picturesWanted()) {
        for (const bool dark : {false, true}) {
            VLDesign::Env::palette.set(&window, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
            QApplication::processEvents();
            savePicture(renderPicture(window, Qt::transparent),
                        dark ? "long-text-terminal-dark.png" : "long-text-terminal-light.png");
        }
    }
}

} // namespace
} // namespace velmo::test
