#include "WaitFor.h"

#include "base/Settings.h"
#include "ui/shell/FilePickers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the file dialog once it is up: notes the folder it opened in, then
// chooses `pick` (a file, or a folder) in `folder`.
struct DialogDriver {
    QString openedIn;
    void answer(const QString &folder, const QString &pick)
    {
        QTimer::singleShot(0, [this, folder, pick] {
            ASSERT_TRUE(waitFor([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }));
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            openedIn = dialog->directory().absolutePath();
            dialog->setDirectory(folder);
            dialog->selectFile(pick);
            QMetaObject::invokeMethod(dialog, "accept"); // as its Open button does
        });
    }
};

TEST(FilePickers, OpenInTheFolderLastUsed)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.conf")));
    const QString first = QDir(dir.path()).absoluteFilePath(QStringLiteral("disk A"));
    const QString second = QDir(dir.path()).absoluteFilePath(QStringLiteral("disk B"));
    for (const QString &folder : {first, second}) {
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/project")));
        QFile f(folder + QStringLiteral("/talk.wav"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    DialogDriver driver;
    driver.answer(first, QStringLiteral("talk.wav"));
    const QList<QUrl> chosen = FilePickers::chooseMedia(nullptr, settings);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.constFirst().toLocalFile(), first + QStringLiteral("/talk.wav"));

    // The project folder dialog starts where the import ended, and the
    // import then starts where that one ended.
    driver.answer(second, QStringLiteral("project"));
    ASSERT_TRUE(FilePickers::chooseProjectFolder(nullptr, settings).has_value());
    EXPECT_EQ(driver.openedIn, first);
    driver.answer(second, QStringLiteral("talk.wav"));
    FilePickers::chooseMedia(nullptr, settings);
    EXPECT_EQ(driver.openedIn, second);

    // A folder that is gone (a drive unplugged) is not insisted on.
    settings.setValue(QStringLiteral("lastFolder"), dir.filePath(QStringLiteral("unplugged")));
    driver.answer(first, QStringLiteral("talk.wav"));
    EXPECT_EQ(FilePickers::chooseMedia(nullptr, settings).size(), 1);
    EXPECT_NE(driver.openedIn, dir.filePath(QStringLiteral("unplugged")));
}

// The user, shown one folder, types the whole path of a file elsewhere: the
// next import opens where that file lies, not in the folder shown then.
TEST(FilePickers, RememberTheFolderOfTheFileChosen)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.conf")));
    const QString shown = QDir(dir.path()).absoluteFilePath(QStringLiteral("disk A"));
    const QString elsewhere = QDir(dir.path()).absoluteFilePath(QStringLiteral("disk B/day 2"));
    for (const QString &file : {shown + QStringLiteral("/talk.wav"), elsewhere + QStringLiteral("/second talk.wav")}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString typed = elsewhere + QStringLiteral("/second talk.wav");
    QString shownWhenAccepted;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(waitFor([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        dialog->setDirectory(shown);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(typed); // typed into the name field
        shownWhenAccepted = dialog->directory().absolutePath();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const QList<QUrl> chosen = FilePickers::chooseMedia(nullptr, settings);
    ASSERT_EQ(chosen.size(), 1) << QUrl::toStringList(chosen).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(chosen.constFirst().toLocalFile(), typed);
    EXPECT_EQ(shownWhenAccepted, shown);
    EXPECT_EQ(settings.string(QStringLiteral("lastFolder")), elsewhere);

    DialogDriver driver;
    driver.answer(elsewhere, QStringLiteral("second talk.wav"));
    FilePickers::chooseMedia(nullptr, settings);
    EXPECT_EQ(driver.openedIn, elsewhere);

    // A project folder chosen the same way: the next dialog shows the folder
    // that holds it, with its neighbours.
    const QString project = QDir(dir.path()).absoluteFilePath(QStringLiteral("archive/Interviews.plproject"));
    ASSERT_TRUE(QDir().mkpath(project));
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(waitFor([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        dialog->setDirectory(shown);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(project);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const std::optional<QUrl> folder = FilePickers::chooseProjectFolder(nullptr, settings);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(QDir(folder->toLocalFile()).absolutePath(), project);
    EXPECT_EQ(settings.string(QStringLiteral("lastFolder")), QDir(dir.path()).absoluteFilePath(QStringLiteral("archive")));
}

} // namespace
