#pragma once
// The bot view tests' fixture: the bots store fixture plus an account model
// on a temporary settings file, pointed at the same simulator and signed in,
// holding a few instruments.
#include "../BotsTestSupport.h"

#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "support/ModelState.h"

#include <QTemporaryDir>

namespace velmo::test {

inline SymbolSpec symbolNamed(const char* sym)
{
    SymbolSpec spec;
    spec.sym = QString::fromLatin1(sym);
    spec.name = spec.sym;
    return spec;
}

class BotViewsTest : public BotsStoreTest {
protected:
    void SetUp() override
    {
        BotsStoreTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<Defaults>(folder.filePath("defaults.json"));
        defaults->setString(TerminalModel::hostKey, QString::fromStdString(sim.baseUrl()));
        model = std::make_unique<TerminalModel>(*defaults);
        model->api().setToken(QString::fromLatin1(kToken));
        velmo::test::installSymbols(*model, {symbolNamed("EURUSD"), symbolNamed("XAUUSD")});
    }

    void TearDown() override
    {
        BotsStoreTest::TearDown();
        model.reset();
    }

    // The store's detail of `id`, loaded from the simulator.
    BotInstanceDetail loadedDetail(const char* id)
    {
        await(store->refresh());
        store->select(QString::fromLatin1(id));
        EXPECT_TRUE(eventually([&] { return store->detail() && store->stats(); }));
        return store->detail().value_or(BotInstanceDetail{});
    }

    QTemporaryDir folder;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<TerminalModel> model;
};

} // namespace velmo::test
