#include "ui/export/DocumentExport.h"
#include "ui/export/ExportDialog.h"
#include "ui/export/SaveDialog.h"

#include "ExportUiFixture.h"
#include "LanguageGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>

// The format as the keyboard reaches it in the export dialog, and the file
// name the save dialog gives the chosen format.

namespace {

// How many pixels of two pictures of one widget differ so that an eye
// sees it (a third of the full range of the three channels together).
int differing(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            count += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                     > 255;
        }
    return count;
}

QImage look(QWidget *widget)
{
    return widget->grab().toImage();
}

} // namespace

using FormatKeysTest = ExportUiFixture;

// Tab reaches the chosen format, which shows a ring while it has the
// keyboard's focus; ← and → choose the neighbouring format and the ring
// follows; the next Tab leaves the formats.
TEST_F(FormatKeysTest, TheChosenFormatTakesTheKeyboardAndShowsIt)
{
    store->setSelectedMediaID(interview.id);
    ExportDialog dialog(false, *store, *editor, [](const Project &, const QList<MediaItem> &, const ExportOptions &) {});
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QAbstractButton *word = dialog.formatButton(ExportFormat::Docx);
    QAbstractButton *pdf = dialog.formatButton(ExportFormat::Pdf);
    QAbstractButton *text = dialog.formatButton(ExportFormat::Txt);
    const QImage wordAlone = look(word), pdfAlone = look(pdf);

    QRadioButton *content = dialog.contentButton(ExportContent::Full);
    content->setFocus(Qt::TabFocusReason);
    QTest::keyClick(content, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), word);
    EXPECT_GT(differing(look(word), wordAlone), 40) << "no focus mark on the chosen format";
    grab(&dialog, QStringLiteral("export-dialog-format-focus"));

    QTest::keyClick(word, Qt::Key_Right);
    EXPECT_EQ(dialog.options().format, ExportFormat::Pdf);
    ASSERT_EQ(QApplication::focusWidget(), pdf);
    const QImage pdfFocused = look(pdf);
    QTest::keyClick(pdf, Qt::Key_Right);
    QTest::keyClick(text, Qt::Key_Right); // the last one stays
    EXPECT_EQ(dialog.options().format, ExportFormat::Txt);
    ASSERT_EQ(QApplication::focusWidget(), text);
    QTest::keyClick(text, Qt::Key_Left);
    EXPECT_EQ(dialog.options().format, ExportFormat::Pdf);
    EXPECT_EQ(QApplication::focusWidget(), pdf);

    QTest::keyClick(pdf, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.speakersBox());
    EXPECT_GT(differing(pdfFocused, look(pdf)), 40) << "the mark stays when the focus leaves";
    QTest::keyClick(dialog.speakersBox(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), pdf);

    // A click chooses without taking the focus from where it is.
    dialog.speakersBox()->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(word, Qt::LeftButton);
    EXPECT_EQ(dialog.options().format, ExportFormat::Docx);
    EXPECT_EQ(QApplication::focusWidget(), dialog.speakersBox());
    EXPECT_EQ(differing(look(pdf), pdfAlone), 0);
}

// The file takes the chosen format's suffix: another type's suffix gives
// way to it, any other name gets it added, its own stays as typed.
TEST(SaveDialogSuffix, TheFileTakesTheFormatsSuffix)
{
    struct Case {
        const char *typed, *extension, *written;
    };
    const Case cases[] = {
        {"/d/notes.txt", "docx", "/d/notes.docx"},
        {"/d/notes.pdf", "txt", "/d/notes.txt"},
        {"/d/notes.docx", "pdf", "/d/notes.pdf"},
        {"/d/clip.mp4", "mov", "/d/clip.mov"},
        {"/d/NOTES.DOCX", "docx", "/d/NOTES.DOCX"},
        {"/d/notes.docx", "docx", "/d/notes.docx"},
        {"/d/Take 2.5", "pdf", "/d/Take 2.5.pdf"},
        {"/d/Entretien 03.12.2024", "txt", "/d/Entretien 03.12.2024.txt"},
        {"/d/Entretien v.final", "docx", "/d/Entretien v.final.docx"},
        {"/d/notes", "txt", "/d/notes.txt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SaveDialog::withSuffix(QString::fromUtf8(c.typed), QString::fromUtf8(c.extension)).toStdString(),
                  c.written)
            << c.typed;
}

// With Word chosen, "notes.txt" typed in the save dialog gives notes.docx;
// where notes.docx exists, the dialog asks before replacing it, and a No
// leaves the dialog open and the file as it was.
TEST_F(FormatKeysTest, ANameTypedWithAnotherSuffixTakesTheFormats)
{
    LanguageGuard en(QStringLiteral("en"));
    const QString folder = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    settings->setValue(SaveDialog::lastFolderKey, folder);
    auto typeAndSave = [&](SaveDialog &dialog, const QString &name) {
        dialog.show();
        auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    {
        SaveDialog dialog(nullptr, QStringLiteral("Interview 3_transcription.docx"), QStringLiteral("docx"),
                          TranscriptExporter::nameFilters(ExportFormat::Docx), settings.get());
        typeAndSave(dialog, QStringLiteral("notes.txt"));
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.chosenPath(), QDir(folder).filePath(QStringLiteral("notes.docx")));
    }

    QFile existing(QDir(folder).filePath(QStringLiteral("notes.docx")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    QString asked;
    SaveDialog dialog(nullptr, QStringLiteral("Interview 3_transcription.docx"), QStringLiteral("docx"),
                      TranscriptExporter::nameFilters(ExportFormat::Docx), settings.get());
    // The question is modal: it is answered when it shows.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            asked = box->text();
            box->button(QMessageBox::No)->click();
        }
    });
    answer.start();
    typeAndSave(dialog, QStringLiteral("notes.txt"));
    answer.stop();
    EXPECT_TRUE(asked.startsWith(QStringLiteral("notes.docx"))) << asked.toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("kept"));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("notes.txt"))));
}
