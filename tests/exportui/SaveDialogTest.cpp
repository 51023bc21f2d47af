#include "ui/export/DocumentExport.h"
#include "ui/export/SaveDialog.h"

#include "ExportUiFixture.h"

#include "model/FileManager.h"

#include <QLineEdit>
#include <QTest>

using SaveDialogTest = ExportUiFixture;

// Save dialogs start in the folder last exported to, while it exists.
TEST_F(SaveDialogTest, StartsInTheFolderLastExportedTo)
{
    const QString first = dir.filePath(QStringLiteral("deliveries"));
    const QString second = dir.filePath(QStringLiteral("client"));
    QDir().mkpath(first);
    QDir().mkpath(second);
    settings->setValue(SaveDialog::lastFolderKey, first);
    {
        SaveDialog dialog(nullptr, QStringLiteral("Interview 3_transcription.docx"), QStringLiteral("docx"),
                          TranscriptExporter::nameFilters(ExportFormat::Docx), settings.get());
        EXPECT_EQ(dialog.directory().absolutePath(), first);
        // Saved elsewhere: that folder is remembered.
        dialog.setDirectory(second);
        dialog.show();
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("report"));
        QTest::keyClick(name, Qt::Key_Return);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.chosenPath(), QDir(second).filePath(QStringLiteral("report.docx")));
    }
    EXPECT_EQ(settings->string(SaveDialog::lastFolderKey), second);
    SaveDialog next(nullptr, QStringLiteral("B_transcription.pdf"), QStringLiteral("pdf"),
                    TranscriptExporter::nameFilters(ExportFormat::Pdf), settings.get());
    EXPECT_EQ(next.directory().absolutePath(), second);

    // A cancelled dialog remembers nothing; a folder that is gone is skipped.
    next.show();
    next.setDirectory(first);
    QTest::keyClick(&next, Qt::Key_Escape);
    ASSERT_FALSE(next.isVisible()); // Escape cancelled it
    EXPECT_EQ(settings->string(SaveDialog::lastFolderKey), second);
    QDir(second).removeRecursively();
    SaveDialog gone(nullptr, QStringLiteral("x.txt"), QStringLiteral("txt"),
                    TranscriptExporter::nameFilters(ExportFormat::Txt), settings.get());
    EXPECT_NE(gone.directory().absolutePath(), second);
    EXPECT_TRUE(gone.directory().exists());
}

// With no file manager to show it selected, the export's folder opens:
// never the file itself, which would start the application that reads it.
TEST_F(SaveDialogTest, ShowingAnExportWithoutAFileManagerOpensItsFolder)
{
    const QString file = dir.filePath(QStringLiteral("Interview 3_transcription.docx"));
    QList<QUrl> opened;
    FileManager::showItem(file, [&](const QUrl &url) { opened.append(url); });
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
    // A project's folder opens as itself.
    const QString folder = dir.filePath(QStringLiteral("Projet.plproject"));
    QDir().mkpath(folder);
    FileManager::showItem(folder, [&](const QUrl &url) { opened.append(url); });
    ASSERT_TRUE(waitFor([&] { return opened.size() == 2; }, 10000));
    EXPECT_EQ(opened.last(), QUrl::fromLocalFile(folder));
}
