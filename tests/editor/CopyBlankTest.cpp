/*
 * Checks that copyWithTimecode treats a translated sentence made only of white space or zero-width
 * characters as empty. Such a sentence adds no text around the kept ones. A passage whose
 * translation is only such sentences gets no translation block and the plain toast. Each kind of
 * blank is tried in turn as a prefix, a suffix and a whole sentence.
 */
#include "EditorFixture.h"
#include "LanguageGuard.h"

#include "base/ToastCenter.h"

#include <QClipboard>
#include <QGuiApplication>

// Copy with timecode decides a blank translated sentence as the exports do:
// white space of any kind and zero-width characters alone are nothing.
struct CopyBlankFixture : EditorFixture {
    // Speaker names on and file name off fix the form the expected strings below are written in.
    void SetUp() override
    {
        EditorFixture::SetUp();
        settings->setValue(QStringLiteral("copySpeaker"), true);
        settings->setValue(QStringLiteral("copyFileName"), false);
    }

    // reloadText follows open because opening the item already shown does nothing and would keep
    // the old text.
    void openWith(const Transcript &transcript)
    {
        store->mutateMedia(project, first, false, [&](MediaItem &m) { m.transcript = transcript; });
        editor->open(project, first);
        editor->reloadText();
    }

    // Copies from the start of `from` to the end of `to`: the clipboard and the toast.
    std::pair<QString, QString> copy(const QString &from, const QString &to)
    {
        // The end word is searched from the start word on, so it is the occurrence after it. The
        // toast is cleared first, so an empty string means none was shown.
        const QString shown = text();
        const qsizetype a = shown.indexOf(from);
        const qsizetype b = shown.indexOf(to, a) + to.size();
        ToastCenter::shared().setMessage(std::nullopt);
        editor->setTextSelection({a, b - a});
        editor->copyWithTimecode();
        return {QGuiApplication::clipboard()->text(), ToastCenter::shared().message().value_or(QString())};
    }
};

TEST_F(CopyBlankFixture, BlankSentencesOfEveryKindAddNothingAndCountAsNoTranslation)
{
    LanguageGuard english(QStringLiteral("en"));
    using editorfixture::word;
    using Copied = std::pair<QString, QString>;
    const QString blanks[] = {QStringLiteral("\u00a0"), QStringLiteral("\u3000"), QStringLiteral("\t"),
                              QStringLiteral("\u200b"), QStringLiteral(" \u2060\ufeff\u00a0\u200c\u200d\u2003")};
    for (const QString &blank : blanks) {
        // The blanks are invisible, so the trace prints them percent-encoded to tell which one
        // failed.
        SCOPED_TRACE(blank.toUtf8().toPercentEncoding().toStdString());
        Transcript t = editorfixture::interview();
        t.paragraphs[0].words = {word("Un", 1.0, 1.5), word("deux.", 1.5, 2.0), word("Trois", 2.0, 2.5),
                                 word("quatre.", 2.5, 3.0), word("Cinq.", 3.0, 3.4)};
        // A blank before the first sentence, one after the second and a third sentence of blank
        // alone: the copy keeps "Kept one. Kept two." with single spaces.
        t.paragraphs[0].translation = QList<TranslatedSentence>{{1.0, 2.0, blank + QStringLiteral("Kept one.")},
                                                                {2.0, 3.0, QStringLiteral("Kept two. ") + blank},
                                                                {3.0, 3.4, blank}};
        t.paragraphs[1].translation = QList<TranslatedSentence>{{5.0, 6.0, blank}};
        openWith(t);
        // Cinq. ends at 3.4 s, shown as frame 10 of second 3.
        EXPECT_EQ(copy(QStringLiteral("Un"), QStringLiteral("Cinq.")),
                  (Copied{QStringLiteral("[01:00:01:00] Anne Martin : Un deux. Trois quatre. Cinq. [01:00:03:10]\n\n"
                                         "Translation: [01:00:01:00] Anne Martin : Kept one. Kept two. [01:00:03:10]"),
                          QStringLiteral("Copied with timecode and translation")}));
        // A passage whose only sentence is blank has no translation to copy.
        EXPECT_EQ(copy(QStringLiteral("Merci"), QStringLiteral("beaucoup.")),
                  (Copied{QStringLiteral("[01:00:05:00] Bruno : Merci beaucoup. [01:00:06:00]"),
                          QStringLiteral("Copied with timecode")}));
        // Across both paragraphs the block takes one line per speaker. Cinq.'s sentence and
        // Merci's are both blank, so no translation block follows.
        EXPECT_EQ(copy(QStringLiteral("Cinq."), QStringLiteral("Merci")),
                  (Copied{QStringLiteral("[01:00:03:00]\nAnne Martin : Cinq.\nBruno : Merci\n[01:00:05:10]"),
                          QStringLiteral("Copied with timecode")}));
    }
}
