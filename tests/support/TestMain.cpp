// Test entry point for suites that need Qt: a QApplication on the offscreen
// platform, animations at zero length, and private XDG folders so no test
// reads or writes the user's real settings.
#include <QApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include "design/Animations.h"

#include <memory>

namespace {

// Each test its own state folder: what one test's run keeps there (the
// requests in doubt, settings set aside) is never taken up by the next test
// of the same process, as a run of the whole suite binary has them.
class StateFolderPerTest : public ::testing::EmptyTestEventListener {
public:
    explicit StateFolderPerTest(QString root) : m_root(std::move(root)) {}

    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_folder = std::make_unique<QTemporaryDir>(m_root + QStringLiteral("/state-XXXXXX"));
        qputenv("XDG_STATE_HOME", m_folder->path().toUtf8());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_folder.reset(); }

private:
    QString m_root;
    std::unique_ptr<QTemporaryDir> m_folder;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home.path() + '/' + name).toUtf8());

    QApplication app(argc, argv);
    QApplication::setOrganizationName("Velmo");
    QApplication::setApplicationName("VelmoTerminalTests");
    VLDesign::Animations::setEnabled(false);

    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateFolderPerTest(home.path()));
    return RUN_ALL_TESTS();
}
