#include "ui/export/DocumentExport.h"
#include "ui/export/SaveDialog.h"

#include "ExportUiFixture.h"
#include "LanguageGuard.h"

#include "model/FileManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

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
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }, 180000));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
    // A project's folder opens as itself.
    const QString folder = dir.filePath(QStringLiteral("Projet.plproject"));
    QDir().mkpath(folder);
    FileManager::showItem(folder, [&](const QUrl &url) { opened.append(url); });
    ASSERT_TRUE(waitFor([&] { return opened.size() == 2; }, 180000));
    EXPECT_EQ(opened.last(), QUrl::fromLocalFile(folder));
}

// A failed export's alert: the cause in bold, ffmpeg's line under it, and a
// long path wrapped inside the alert rather than stretching it off the
// screen or running past its edge.
TEST_F(SaveDialogTest, AlertWrapsALongPathInsideItsWidth)
{
    QString folder = QStringLiteral("/media/utilisateur/Disque_externe_de_montage_2026");
    for (int i = 0; i < 6; ++i)
        folder += QStringLiteral("/Sous-dossier_des_entretiens_filmés_numéro_%1").arg(i);
    const QString path = folder + QStringLiteral("/Entretien_avec_la_directrice_du_musée_des_beaux_arts_de_la_ville_enregistré_le_quinze_décembre_01-00-00-29.mov");
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        LanguageGuard guard(language);
        const QString lead = language == QStringLiteral("fr")
                                 ? QStringLiteral("Impossible d'exporter le segment : disque plein.")
                                 : QStringLiteral("Couldn't export the segment: disk full.");
        const QString detail = QStringLiteral("ffmpeg (1): Error writing trailer of ") + path
                               + QStringLiteral(": No space left on device");
        std::unique_ptr<QMessageBox> box(SaveDialog::alertBox(nullptr, lead + u'\n' + detail));
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        auto *title = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        auto *below = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(below, nullptr);
        EXPECT_EQ(title->text(), lead);
        EXPECT_TRUE(title->font().bold());
        EXPECT_EQ(below->text().remove(QChar(0x200B)), detail);
        // Within a width an alert has, the path on several lines, all of it shown.
        EXPECT_LE(box->width(), 640);
        EXPECT_LE(below->geometry().right(), box->width());
        EXPECT_GE(below->height(), below->heightForWidth(below->width()));
        EXPECT_GE(below->height(), 3 * below->fontMetrics().lineSpacing());
        grab(box.get(), QStringLiteral("clip-alert-") + language);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        EXPECT_FALSE(box->isVisible());
    }
}
