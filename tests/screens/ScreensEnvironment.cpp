#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The shared settings (the interface language) live in a folder of the run,
// never in the user's own configuration.
class SettingsHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home->path());
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

const auto *const settingsHome = ::testing::AddGlobalTestEnvironment(new SettingsHome);

} // namespace
