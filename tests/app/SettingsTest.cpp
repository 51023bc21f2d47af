/*
 * Exercises Settings over a file in a temporary folder. Registered defaults answer reads but are
 * never written, and values are read back as text after a reopen. Unreadable values count as
 * missing, and each setValue emits changed with its key. The last test uses the shared instance
 * through L::isFrench.
 */
#include "base/Settings.h"
#include "base/L.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets its own empty folder, so no settings file is shared between tests.
struct SettingsTest : ::testing::Test {
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("Palomet.conf")); }
};

TEST_F(SettingsTest, RegisteredDefaultsAreAnsweredButNeverStored)
{
    {
        Settings s(file());
        s.registerDefaults(Settings::launchDefaults());
        EXPECT_EQ(s.uiLanguage(), QStringLiteral("fr"));
        EXPECT_EQ(s.appearance(), QStringLiteral("system"));
        EXPECT_TRUE(s.copySpeaker());
        EXPECT_EQ(s.editorFontSize(), 16);
        // contains reports only stored keys, so a registered default does not count even though
        // its getter answers with it.
        EXPECT_FALSE(s.contains(QStringLiteral("uiLanguage")));
        s.setValue(QStringLiteral("burnTC"), true);
        s.sync();
    }
    // Reopening shows what sync wrote: burnTC, set by hand, is there, and the defaults are not.
    Settings reopened(file());
    EXPECT_FALSE(reopened.contains(QStringLiteral("uiLanguage")));
    EXPECT_FALSE(reopened.contains(QStringLiteral("copySpeaker")));
    EXPECT_TRUE(reopened.contains(QStringLiteral("burnTC")));
}

TEST_F(SettingsTest, BooleansAndNumbersSurviveARestart)
{
    {
        Settings s(file());
        s.setValue(QStringLiteral("qcEnabled"), false);
        s.setValue(QStringLiteral("copyFileName"), true);
        s.setValue(QStringLiteral("editorFontSize"), 21);
        s.setValue(QStringLiteral("prefsTab"), 2);
        s.sync();
    }
    Settings s(file()); // a new QSettings on the same file reads text back
    EXPECT_FALSE(s.qcEnabled());
    EXPECT_TRUE(s.copyFileName());
    EXPECT_EQ(s.editorFontSize(), 21);
    EXPECT_EQ(s.prefsTab(), 2);
}

TEST_F(SettingsTest, UnreadableValuesCountAsMissing)
{
    Settings s(file());
    s.setValue(QStringLiteral("qcEnabled"), QStringLiteral("maybe"));
    s.setValue(QStringLiteral("editorFontSize"), QStringLiteral("big"));
    s.setValue(QStringLiteral("prefsTab"), QStringLiteral("1.5x"));
    // "maybe", "big" and "1.5x" parse as no bool or int, so the getters answer true, 16 and 0, as
    // for missing keys.
    EXPECT_TRUE(s.qcEnabled());
    EXPECT_EQ(s.editorFontSize(), 16);
    EXPECT_EQ(s.prefsTab(), 0);
    // A list is no bool either.
    s.setValue(QStringLiteral("qcEnabled"), QVariantList{1, 2});
    EXPECT_TRUE(s.qcEnabled());
}

TEST_F(SettingsTest, ProjectLocationsKeyKeepsItsPathWhole)
{
    const QString folder = QStringLiteral("/home/u/.local/share/Palomet/Projects");
    // A key made from a folder path full of slashes still finds its map after a reopen, and
    // another path finds nothing.
    const QVariantMap locations{{QStringLiteral("6E1D5C7A-0000-4000-8000-000000000001"),
                                 QStringLiteral("/media/disk/Interview.plproject")}};
    {
        Settings s(file());
        s.setProjectLocations(folder, locations);
        s.sync();
    }
    Settings s(file());
    EXPECT_EQ(s.projectLocations(folder), locations);
    EXPECT_TRUE(s.projectLocations(QStringLiteral("/elsewhere")).isEmpty());
}

TEST_F(SettingsTest, ChangedSignalNamesTheKey)
{
    Settings s(file());
    QSignalSpy spy(&s, &Settings::changed);
    s.setValue(QStringLiteral("uiLanguage"), QStringLiteral("en"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("uiLanguage"));
}

TEST(LanguageSwitch, OnlyFrMeansFrench)
{
    Settings &s = Settings::shared();
    // With the key removed, L::isFrench answers true, as for "fr".
    s.remove(QStringLiteral("uiLanguage"));
    EXPECT_TRUE(L::isFrench());
    // Only the exact lowercase "fr" counts: "EN", any other language and the empty string all give
    // English.
    for (const char *value : {"en", "EN", "de", ""}) {
        s.setValue(QStringLiteral("uiLanguage"), QString::fromLatin1(value));
        EXPECT_FALSE(L::isFrench()) << value;
    }
    s.setValue(QStringLiteral("uiLanguage"), QStringLiteral("fr"));
    EXPECT_TRUE(L::isFrench());
    // The shared instance outlives the test, so the key is removed again to leave no language
    // behind.
    s.remove(QStringLiteral("uiLanguage"));
}

} // namespace
