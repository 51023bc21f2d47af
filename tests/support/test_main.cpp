#include <QApplication>
#include <gtest/gtest.h>

// Every test executable runs inside a QApplication so that core objects with
// timers, processes and coroutines, and widgets alike, have an event loop.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Palomet"));
    QApplication::setApplicationName(QStringLiteral("Palomet"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
