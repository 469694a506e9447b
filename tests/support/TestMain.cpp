// Test entry point for suites that need Qt: a QApplication on the offscreen
// platform, animations at zero length, and private XDG folders so no test
// reads or writes the user's real settings.
#include <QApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include "design/Animations.h"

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
    return RUN_ALL_TESTS();
}
