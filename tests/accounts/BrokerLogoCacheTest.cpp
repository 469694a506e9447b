// The logo cache against the simulator's web host: decoding data URLs,
// fetching once, refusing what is unsafe or too big, remembering failures.
#include "AccountsTestSupport.h"

#include "accounts/BrokerAvatar.h"
#include "accounts/BrokerLogoCache.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// Each test starts the simulator and points the cache at its base URL, so relative logo paths are
// fetched from it.
class LogoCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host is set only after sim.start() reports a positive value.
        ASSERT_GT(sim.start(), 0);
        cache.setHost(QString::fromStdString(sim.baseUrl()));
    }

    // Polls until the cache has an image or records a failure, for up to 30 s. It returns a null
    // image on failure or timeout. The wait's own result is discarded because callers check the
    // image.
    QImage waitForImage(const QString& logo)
    {
        QImage image;
        (void)QTest::qWaitFor([&] { return !(image = cache.image(logo)).isNull() || cache.hasFailed(logo); }, 30000);
        return image;
    }

    sim::SimPlatform sim;
    BrokerLogoCache cache;
};

} // namespace

TEST_F(LogoCacheTest, ADataUrlDecodesAtOnceWithoutTheNetwork)
{
    // The image is a 20 x 10 PNG, wrapped as a data URL.
    const QString logo = dataUrl(imageBytes({20, 10}));
    const QImage image = cache.image(logo);
    // A data URL is decoded synchronously on the first call, with nothing left loading.
    ASSERT_FALSE(image.isNull()) << "shown on the first drawing";
    EXPECT_EQ(image.size(), QSize(20, 10));
    EXPECT_FALSE(cache.isLoading(logo));
    cache.image(logo);
    // The second call is served from the cache, so the decode count stays at 1.
    EXPECT_EQ(cache.decodeCount(), 1) << "decoded once, then shared";
}

TEST_F(LogoCacheTest, BrokenDataUrlsShowTheLetterAndAreNotDecodedAgain)
{
    const QByteArray png = imageBytes({8, 8});
    QString wrapped = dataUrl(png);
    // The prefix "data:image/png;base64," is 22 characters, so index 40 falls 18 characters into
    // the Base64 payload.
    wrapped.insert(40, u'\n');
    const QString broken[] = {
        QStringLiteral("data:image/png;base64"),            // no comma
        QStringLiteral("data:image/png;base64,@@@@"),       // outside the alphabet
        wrapped,                                            // a line break in the Base64
        dataUrl(png.left(png.size() / 2)),                  // a cut image
        dataUrl("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", "image/svg+xml"),
        dataUrl(imageBytes({4000, 4})),                     // wider than any logo
        dataUrl(QByteArray::fromBase64("R0lGODlhAQABQIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="),
                "image/gif"),                               // a 1 x 1 frame on a screen taller than any logo
    };
    // Each broken logo fails on the first call, returns a null image and is marked failed.
    for (const QString& logo : broken) {
        EXPECT_TRUE(cache.image(logo).isNull()) << logo.left(60).toStdString();
        EXPECT_TRUE(cache.hasFailed(logo)) << logo.left(60).toStdString();
    }
    const int decodes = cache.decodeCount();
    for (const QString& logo : broken)
        cache.image(logo);
    // A second pass over the same logos must decode nothing more.
    EXPECT_EQ(cache.decodeCount(), decodes) << "a failure is remembered, so repaints do not decode again";
}

TEST_F(LogoCacheTest, MissingLogosStartNothing)
{
    EXPECT_TRUE(cache.image(std::nullopt).isNull());
    EXPECT_TRUE(cache.image(QString()).isNull());
    // An absent or empty logo returns a null image without any decoding.
    EXPECT_EQ(cache.decodeCount(), 0);
}

TEST_F(LogoCacheTest, AddressesOfLogoStrings)
{
    const QString host = QStringLiteral("https://web.example");
    const struct {
        QString logo;
        QString host;
        std::optional<QString> url;
    } cases[] = {
        {QStringLiteral("https://cdn.example/a.png"), host, QStringLiteral("https://cdn.example/a.png")},
        {QStringLiteral("/logos/a.png"), host, QStringLiteral("https://web.example/logos/a.png")},
        {QStringLiteral("logos/a.png"), host, QStringLiteral("https://web.example/logos/a.png")},
        {QStringLiteral("logos/a.png"), QStringLiteral("https://web.example/"),
         QStringLiteral("https://web.example//logos/a.png")},
        // An upper-case scheme is no "http" prefix: it is a path on the host.
        {QStringLiteral("HTTPS://cdn.example/a.png"), host, QStringLiteral("https://web.example/HTTPS://cdn.example/a.png")},
        {QStringLiteral("http://127.0.0.1:9/a.png"), host, QStringLiteral("http://127.0.0.1:9/a.png")},
        {QStringLiteral("http://localhost:9/a.png"), host, QStringLiteral("http://localhost:9/a.png")},
        // Plain http elsewhere, other schemes and broken text are never fetched.
        {QStringLiteral("http://cdn.example/a.png"), host, std::nullopt},
        {QStringLiteral("httpx://cdn.example/a.png"), host, std::nullopt},
        {QStringLiteral("a.png"), QStringLiteral("file://"), std::nullopt},
        {QStringLiteral("https://exa mple/a.png"), host, std::nullopt},
    };
    // address is static and takes the host as a parameter. Each result is compared as an optional
    // string, so a refused logo must give std::nullopt.
    for (const auto& c : cases) {
        const std::optional<QUrl> url = BrokerLogoCache::address(c.logo, c.host);
        EXPECT_EQ(url ? std::optional<QString>(url->toString()) : std::nullopt, c.url) << c.logo.toStdString();
    }
}

TEST_F(LogoCacheTest, TenAvatarsOfOneWebLogoFetchItOnceAndAllShowIt)
{
    // The asset is a 16 x 16 PNG in imageBytes' default colour.
    sim.setAsset("/assets/bluefin.png", "image/png", toStd(imageBytes({16, 16})));
    const QString logo = QStringLiteral("/assets/bluefin.png");
    std::vector<std::unique_ptr<BrokerAvatar>> avatars;
    for (int i = 0; i < 10; ++i)
        avatars.push_back(std::make_unique<BrokerAvatar>(QStringLiteral("Bluefin"), logo, 34, nullptr, &cache));
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    const auto paintAll = [&] {
        QPainter p(&canvas);
        for (const auto& avatar : avatars)
            BrokerAvatar::paint(p, QRectF(0, 0, 34, 34), avatar->name(), avatar->logo(), VLDesign::Theme::dark(),
                                cache);
    };
    paintAll();
    // The first paint starts the fetch, and the logo is then loading.
    EXPECT_TRUE(cache.isLoading(logo));
    ASSERT_FALSE(waitForImage(logo).isNull());
    paintAll();
    // Ten avatars painted twice still cause exactly one request for the path.
    EXPECT_EQ(sim.requestCount("/assets/bluefin.png"), 1u);
    // The avatar shows the logo where the letter stood: the middle is the logo's green.
    QImage one(34, 34, QImage::Format_ARGB32_Premultiplied);
    one.fill(Qt::transparent);
    QPainter p(&one);
    BrokerAvatar::paint(p, QRectF(0, 0, 34, 34), QStringLiteral("Bluefin"), logo, VLDesign::Theme::dark(), cache);
    p.end();
    // The centre of a 34 x 34 box is (17, 17). Its colour must be imageBytes' default fill,
    // meaning the logo replaced the letter.
    EXPECT_EQ(one.pixelColor(17, 17), QColor(40, 160, 90));
}

TEST_F(LogoCacheTest, AFailingLogoIsNotFetchedAgainOnRepaint)
{
    const struct {
        const char* path;
        int status;
        const char* type;
        std::string body;
    } cases[] = {
        {"/assets/missing.png", 0, "", ""},                                         // 404 page
        {"/assets/error.png", 500, "image/png", toStd(imageBytes({8, 8}))},         // an image, but not 200
        {"/assets/page.png", 200, "text/html", "<html>sorry</html>"},               // no image
        {"/assets/huge.png", 200, "image/png", std::string(BrokerLogoCache::kMaxBytes + 10, 'x')}, // too big
        {"/assets/vector.svg", 200, "image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Only cases with a nonzero status register an asset, with that status.
        if (c.status)
            sim.setAsset(c.path, c.type, c.body, c.status);
        const QString logo = QString::fromLatin1(c.path);
        EXPECT_TRUE(waitForImage(logo).isNull());
        EXPECT_TRUE(cache.hasFailed(logo));
        // Five more image calls after the failure must not start a new fetch.
        for (int i = 0; i < 5; ++i)
            cache.image(logo);
        EXPECT_FALSE(cache.isLoading(logo));
        // The round trip gives any stray request time to reach the simulator before the count is
        // checked.
        ASSERT_TRUE(velmo::test::roundTrip(sim));
        EXPECT_EQ(sim.requestCount(c.path), 1u);
    }
}

TEST_F(LogoCacheTest, TheAvatarRepaintsWhenItsLogoArrives)
{
    sim.setAsset("/assets/late.png", "image/png", toStd(imageBytes({16, 16})));
    // The 150 ms delay applies only when the query parameter v is "1". The logo string below
    // includes `?v=1`, so its fetch is the delayed one.
    sim.setParamDelay("/assets/late.png", "v", "1", 150);
    const QString logo = QStringLiteral("/assets/late.png?v=1");
    BrokerAvatar avatar(QStringLiteral("Late"), logo, 34, nullptr, &cache);
    VLDesign::Env::palette.set(&avatar, VLDesign::Theme::light());
    avatar.show();
    // Nothing but the avatar's first paint asks for the logo, so loading shows that painting
    // triggered the request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.isLoading(logo); }, 30000)) << "the first paint asks for the logo";
    ASSERT_FALSE(waitForImage(logo).isNull());
    // Processing events lets the repaint that was queued when the logo arrived run before the
    // grab.
    QApplication::processEvents();
    const QImage shot = avatar.grab().toImage();
    // The grab's centre pixel must be the logo's colour, not the letter.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(40, 160, 90));
}
