/*
 * Sets up an editor over a store on a temporary root, with a fake media engine that obeys at once.
 * SetUp makes the settings, then the store holding one project of two ready items with the same
 * two-speaker transcript, then the controller, which takes ownership of the fake engine. Tests
 * move the engine's position by hand through the raw `engine` pointer. The helpers type as the
 * text view would and read the words back from the store or from the project document on disk.
 */
#pragma once

#include "WaitFor.h"
#include "base/Settings.h"
#include "editor/EditorController.h"
#include "editor/MediaBackend.h"
#include "model/ProjectStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

// A media engine that obeys at once; tests move its position by hand.
class EditorFakeBackend : public MediaBackend
{
    Q_OBJECT
public:
    // Tests set pos and dur directly; position() and duration() return them unchanged.
    double pos = 0;
    double dur = 60;
    bool playing = false;
    float speed = 1;

    // Loading a source rewinds to 0 and stops playback, emitting playingChanged if it was playing.
    void load(const QUrl &url) override
    {
        m_source = url;
        pos = 0;
        setPlaying(false);
    }
    // Unloading is a load of an empty URL, with the same rewind and stop.
    void unload() override { load(QUrl()); }
    QUrl source() const override { return m_source; }
    void play() override { setPlaying(true); }
    void pause() override { setPlaying(false); }
    bool isPlaying() const override { return playing; }
    double position() const override { return pos; }
    double duration() const override { return dur; }
    float playbackRate() const override { return speed; }
    void setPlaybackRate(float rate) override
    {
        speed = rate;
        emit playbackRateChanged(rate);
    }
    // The second argument is ignored; the position jumps at once and no signal is sent.
    void seek(double seconds, bool) override { pos = seconds; }

private:
    void setPlaying(bool on)
    {
        // playingChanged is emitted only on a real change, so play() while playing stays silent.
        if (on == playing)
            return;
        playing = on;
        emit playingChanged(on);
    }
    QUrl m_source;
};

namespace editorfixture {

inline Word word(const char *text, double start, double end, bool highlighted = false)
{
    // The final field is left as std::nullopt for every word made here.
    return Word{QString::fromUtf8(text), start, end, highlighted, std::nullopt};
}

// Two speakers, a translated first paragraph.
inline Transcript interview()
{
    Transcript t;
    t.language = QStringLiteral("fr");
    t.translationLanguage = QStringLiteral("en");
    Paragraph first;
    first.speakerID = QStringLiteral("S1");
    // There is a one-second gap between "à" (ends 2.0) and "tous." (starts 3.0).
    first.words = {word("Bonjour", 1.0, 1.5), word("à", 1.5, 2.0), word("tous.", 3.0, 3.4)};
    // One translated sentence spans the whole first paragraph, from 1.0 to 3.4 s.
    first.translation = QList<TranslatedSentence>{{1.0, 3.4, QStringLiteral("Hello everyone.")}};
    Paragraph second;
    second.speakerID = QStringLiteral("S2");
    // Both words of the second paragraph are highlighted.
    second.words = {word("Merci", 5.0, 5.4, true), word("beaucoup.", 5.4, 6.0, true)};
    t.paragraphs = {first, second};
    return t;
}

inline MediaItem item(const QString &name, const Transcript &transcript)
{
    MediaItem m;
    m.name = name;
    m.status = MediaStatus::Ready;
    m.startTimecode = QStringLiteral("01:00:00:00");
    m.transcript = transcript;
    // The speaker ids match the paragraphs' speakerID values, with indexes 0 and 1.
    m.speakers = {{QStringLiteral("S1"), QStringLiteral("Anne Martin"), 0},
                  {QStringLiteral("S2"), QStringLiteral("Bruno"), 1}};
    return m;
}

} // namespace editorfixture

// A store on a temporary root with one project of two ready items, and an
// editor over it with a fake engine.
struct EditorFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<EditorController> editor;
    EditorFakeBackend *engine = nullptr;
    QUuid project;
    QUuid first;
    QUuid second;

    void SetUp() override
    {
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.conf")));
        // The store takes the settings by reference, so the settings are made first and outlive
        // it.
        store = std::make_unique<ProjectStore>(dir.filePath(QStringLiteral("root")), *settings);
        project = store->createProject(QStringLiteral("Entretiens")).id;
        MediaItem a = editorfixture::item(QStringLiteral("entretien-1.mov"), editorfixture::interview());
        MediaItem b = editorfixture::item(QStringLiteral("entretien-2.mov"), editorfixture::interview());
        first = a.id;
        second = b.id;
        store->addMedia(a, project);
        store->addMedia(b, project);
        auto backend = std::make_unique<EditorFakeBackend>();
        // A raw pointer is kept before ownership passes to the controller; it stays valid while
        // `editor` lives.
        engine = backend.get();
        editor = std::make_unique<EditorController>(*store, *settings, std::move(backend));
    }

    void TearDown() override
    {
        // The controller was built over the store and settings, so it is destroyed first, then the
        // store.
        editor.reset();
        store.reset();
    }

    // An empty proxy file: the player takes it (the fake engine plays anything).
    void makeProxy(const QUuid &media)
    {
        const QString folder = store->mediaDir(project, media);
        QDir().mkpath(folder);
        // Opening for writing creates the empty file; the temporary QFile closes it at once.
        QFile(QDir(folder).filePath(QStringLiteral("proxy.mov"))).open(QIODevice::WriteOnly);
    }

    QString text() const { return editor->document()->toRawText(); }

    // Types as the text view does: inside a user-input scope.
    void type(qsizetype position, const QString &typed)
    {
        // Edits are bracketed by beginUserInput and endUserInput, as the text view does when the
        // user types.
        editor->beginUserInput();
        QTextCursor cursor(editor->document());
        cursor.setPosition(int(position));
        cursor.insertText(typed);
        editor->endUserInput();
    }

    QStringList storedWords(const QUuid &media) const
    {
        QStringList words;
        // Reads the store's current item; an unknown id or an item without a transcript gives an
        // empty list.
        const auto item = store->media(project, media);
        if (item && item->transcript)
            for (const Paragraph &p : item->transcript->paragraphs)
                for (const Word &w : p.words)
                    words.append(w.text);
        return words;
    }

    // The project document as written on disk.
    QStringList wordsOnDisk(const QUuid &media) const
    {
        QStringList words;
        // Reads the saved document itself, so it shows only what has reached the disk; an
        // unreadable document gives an empty list.
        const auto p = ProjectStore::readProject(store->projectFolder(project));
        if (!p)
            return words;
        for (const MediaItem &m : p->media)
            if (m.id == media && m.transcript)
                for (const Paragraph &para : m.transcript->paragraphs)
                    for (const Word &w : para.words)
                        words.append(w.text);
        return words;
    }
};
