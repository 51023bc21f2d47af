// A setting that cannot be written (the disk that holds the settings is
// full) is told, in the interface language, and the application goes on:
// telling it must not wait for the settings it could not write.

#include "base/Settings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// In a process of its own, where no file can grow: 0 when each change was
// told as failed and the calls came back.
int changesOnAFullDisk()
{
    // A hang ends the process, which fails the test.
    ::alarm(300);
    Settings &settings = Settings::shared();
    settings.setValue(QStringLiteral("uiLanguage"), QStringLiteral("fr"));
    QStringList told;
    QObject::connect(&settings, &Settings::writeFailed, [&](const QString &reason) { told << reason; });
    std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_FSIZE, &none);
    settings.setValue(QStringLiteral("editorFontSize"), 18);
    settings.remove(QStringLiteral("lastProject"));
    const bool synced = settings.sync();
    std::fprintf(stderr, "told: %s\n", qPrintable(told.join(u'|')));
    const QString french = QStringLiteral("erreur d’écriture");
    return !synced && told.size() == 2 && told.count(french) + told.count(QStringLiteral("disque plein")) == 2 ? 0 : 1;
}

} // namespace

TEST(SettingsDeathTest, AWriteThatFailsIsToldAndTheCallComesBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(::_exit(changesOnAFullDisk()), ::testing::ExitedWithCode(0), "");
}
