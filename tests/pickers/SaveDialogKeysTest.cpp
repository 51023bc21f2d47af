// The export's save dialog driven by the keys a user presses: a name typed
// and confirmed with Return takes the chosen format's suffix and asks before
// replacing a file, as a click on Save does, in both languages.

#include "LanguageGuard.h"

#include "app/QtTranslations.h"
#include "base/Settings.h"
#include "ui/export/SaveDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Answers the replace question, when one comes while it lives, with the
// button `answer`, and says what it read.
struct Answer {
    explicit Answer(QMessageBox::StandardButton answer)
    {
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &poll, [this, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || asked)
                return;
            asked = true;
            text = box->text();
            if (!shot.isEmpty())
                box->grab().save(shot);
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
        });
        poll.start();
    }
    QTimer poll;
    QString shot; // where the question is saved as PNG, when set
    bool asked = false;
    QString text;
};

struct SaveKeys : ::testing::Test {
    QTemporaryDir folder;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<SaveDialog> dialog;
    QLineEdit *name = nullptr;

    void open()
    {
        settings = std::make_unique<Settings>(folder.filePath(QStringLiteral("settings.ini")));
        settings->setValue(SaveDialog::lastFolderKey, folder.filePath(QStringLiteral("out")));
        dialog = std::make_unique<SaveDialog>(nullptr, QStringLiteral("Interview_transcription"),
                                              QStringLiteral("docx"),
                                              QStringList{QStringLiteral("Word (*.docx *.DOCX)")}, settings.get());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        ASSERT_TRUE(name->hasFocus());
    }

    // Replaces the name as a user does, then presses Return in the field.
    void typeAndReturn(const QString &typed)
    {
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, typed);
        ASSERT_EQ(name->text(), typed);
        ASSERT_TRUE(name->hasFocus());
        QTest::keyClick(name, Qt::Key_Return);
    }
};

TEST_F(SaveKeys, ReturnAppliesTheFormatsSuffixAndAsksBeforeReplacing)
{
    QtTranslations qtTexts(Settings::shared());
    for (const char *language : {"fr", "en"}) {
        SCOPED_TRACE(language);
        const LanguageGuard guard{QString::fromLatin1(language)};
        qtTexts.apply();
        QDir out(folder.filePath(QStringLiteral("out")));
        ASSERT_TRUE(out.removeRecursively() && QDir().mkpath(out.path()));
        QFile existing(out.filePath(QStringLiteral("notes.docx")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly) && existing.write("earlier") == 7);
        existing.close();
        open();

        // Another type's suffix gives way, and the file of that name is not
        // replaced without a question; "No" leaves the dialog open.
        auto no = std::make_unique<Answer>(QMessageBox::No);
        const QString screens = QStringLiteral(PALOMET_BINARY_DIR "/screens/");
        QDir().mkpath(screens);
        no->shot = screens + QStringLiteral("save-return-question-%1.png").arg(QLatin1String(language));
        typeAndReturn(QStringLiteral("notes.txt"));
        EXPECT_TRUE(no->asked);
        EXPECT_TRUE(no->text.contains(QStringLiteral("notes.docx"))) << no->text.toStdString();
        EXPECT_FALSE(no->text.contains(QStringLiteral("notes.txt"))) << no->text.toStdString();
        EXPECT_EQ(no->text.toStdString(), QLatin1String(language) == "fr"
                                              ? "Le fichier notes.docx existe déjà.\nVoulez-vous l'écraser ?"
                                              : "notes.docx already exists.\nDo you want to replace it?");
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(name->text(), QStringLiteral("notes.docx"));
        dialog->grab().save(screens + QStringLiteral("save-return-%1.png").arg(QLatin1String(language)));
        no.reset();

        // Return again, "Yes": that file is the one chosen.
        auto yes = std::make_unique<Answer>(QMessageBox::Yes);
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(yes->asked);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(dialog->chosenPath(), out.filePath(QStringLiteral("notes.docx")));
        yes.reset();
        dialog.reset();

        // A dot that names no type stays in the name; the suffix is added.
        open();
        auto none = std::make_unique<Answer>(QMessageBox::No);
        typeAndReturn(QStringLiteral("Take 2.5"));
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(dialog->chosenPath(), out.filePath(QStringLiteral("Take 2.5.docx")));
        EXPECT_FALSE(none->asked) << none->text.toStdString();
        dialog.reset();
    }
}

} // namespace
