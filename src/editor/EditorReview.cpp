// Uncertain words, restored passages and speakers.

#include "editor/EditorController.h"

#include "base/L.h"
#include "base/ToastCenter.h"
#include "editor/EditorText.h"
#include "model/TranslationAlign.h"
#include "model/ProjectStore.h"
#include "model/TextBlank.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// The first stretch of uncertain characters from `from` on (cut at `from`).
std::optional<TextRange> uncertainRunFrom(const QTextDocument &document, qsizetype from)
{
    // Grows a run over fragments that follow each other and carry plUncertain. It starts at the
    // first uncertain fragment that ends after `from`, and that fragment is clipped to `from`. For
    // example, with an uncertain fragment at 10..20 and `from` = 14, the run begins as {14, 6}.
    std::optional<TextRange> run;
    // The search begins in the block that holds `from`. Fragments of that block ending at or
    // before `from` are passed over by the `end > from` test.
    for (QTextBlock block = document.findBlock(int(from)); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qsizetype start = fragment.position();
            const qsizetype end = start + fragment.length();
            const bool uncertain = fragment.charFormat().hasProperty(plUncertain);
            if (run) {
                // A fragment that is not uncertain, or one that does not start where the run ends,
                // closes the run without taking that fragment.
                if (!uncertain || start != run->end())
                    return run;
                run->length = end - run->location;
            } else if (uncertain && end > from) {
                const qsizetype location = std::max(start, from);
                run = TextRange{location, end - location};
            }
        }
        if (run)
            return run; // a paragraph break ends it
    }
    return run;
}

// A passage whose words already stand, in order, at its time (restored
// before under another entry of the report) is not inserted again.
bool alreadyThere(const Transcript &transcript, const QList<Word> &passage, double from, double to)
{
    // Flattens every word into one list, in paragraph order, so a passage can match across a
    // paragraph break. The pointers point into `transcript`, which this function does not change.
    QList<const Word *> words;
    for (const Paragraph &paragraph : transcript.paragraphs)
        for (const Word &word : paragraph.words)
            words.append(&word);
    // A word counts as at the passage's time when its start lies within 0.01 s of the span.
    const auto inSpan = [&](const Word *w) { return w->start >= from - 0.01 && w->start <= to + 0.01; };
    // Slides a window of passage.size() words along the list. A match needs every word in the
    // window to be in the span and to equal the passage word after TranslationAlign::norm.
    for (qsizetype i = 0; i + passage.size() <= words.size(); ++i) {
        bool same = true;
        for (qsizetype k = 0; k < passage.size() && same; ++k)
            same = inSpan(words[i + k])
                   && TranslationAlign::norm(words[i + k]->text) == TranslationAlign::norm(passage[k].text);
        if (same)
            return true;
    }
    return false;
}

void insertPassage(Transcript &transcript, const QList<Word> &words, double start, const QString &firstSpeaker)
{
    QList<Paragraph> &paragraphs = transcript.paragraphs;
    // An empty transcript gets one new paragraph with the passage, under `firstSpeaker`.
    if (paragraphs.isEmpty()) {
        Paragraph paragraph;
        paragraph.speakerID = firstSpeaker;
        paragraph.words = words;
        paragraphs.append(paragraph);
        return;
    }
    // Scans from the last paragraph back to the first one that begins no later than start + 0.01
    // s. A paragraph without words counts as beginning at 0, so the scan always stops there.
    for (qsizetype i = paragraphs.size() - 1; i >= 0; --i) {
        QList<Word> &into = paragraphs[i].words;
        const double begins = into.isEmpty() ? 0 : into.first().start;
        if (begins > start + 0.01)
            continue;
        // Inserts before the first word that starts after `start`. For example, with words at 1.0,
        // 2.0 and 3.0 and `start` = 2.0, at = 2 and the passage goes between 2.0 and 3.0.
        const qsizetype at = std::find_if(into.cbegin(), into.cend(), [&](const Word &w) { return w.start > start; })
                             - into.cbegin();
        for (qsizetype j = 0; j < words.size(); ++j)
            into.insert(at + j, words[j]);
        return;
    }
    // Before every paragraph: at the beginning of the first.
    QList<Word> &into = paragraphs.first().words;
    into = words + into;
}

} // namespace

void EditorController::nextUncertain()
{
    if (m_document->isEmpty())
        return;
    std::optional<TextRange> target = uncertainRunFrom(*m_document, m_textSelection.end());
    if (!target)
        target = uncertainRunFrom(*m_document, 0);
    if (!target) {
        ToastCenter::shared().show(L::tr(QStringLiteral("Aucun mot incertain"), QStringLiteral("No uncertain word")));
        return;
    }
    selectText(*target);
    reveal(*target);
}

void EditorController::restore(const QCItem &passage)
{
    flushPendingRebuild();
    const std::optional<MediaItem> item = media();
    if (!item || !item->transcript)
        return;
    const QStringList texts = passage.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (texts.isEmpty())
        return;
    const qsizetype k = texts.size();
    // Spreads the words evenly over the passage, with at least 0.05 s each. For 10.0–11.0 and 4
    // words, step = 0.25, giving 10.0–10.25 up to 10.75–11.0. For 10.0–10.1, step = 0.05, so the
    // words run on to 10.2.
    const double step = std::max((passage.end - passage.start) / double(k), 0.05);
    QList<Word> words;
    for (qsizetype j = 0; j < k; ++j)
        words.append(Word{texts[j], passage.start + step * double(j), passage.start + step * double(j + 1), false, true});

    // Edits a copy of the transcript; the store takes it inside mutateMedia, and the text is then
    // reloaded from it.
    Transcript transcript = *item->transcript;
    // The span checked is start + step·k, so a passage stretched by the minimum step is still
    // matched.
    if (!alreadyThere(transcript, words, passage.start, passage.start + step * double(k))) {
        const QString firstSpeaker = item->speakers.isEmpty() ? QStringLiteral("S1") : item->speakers.first().id;
        insertPassage(transcript, words, passage.start, firstSpeaker);
    }
    m_store.mutateMedia(*m_projectID, *m_mediaID, false, [&](MediaItem &media) {
        media.transcript = transcript;
        if (media.qc) {
            // The same passage listed twice goes with it.
            media.qc->removed.removeIf([&](const QCItem &other) {
                return other.id == passage.id
                       || (other.start == passage.start && other.end == passage.end && other.text == passage.text);
            });
        }
    });
    reloadText();
    ToastCenter::shared().show(
        L::tr(QStringLiteral("Passage réinséré (à vérifier)"), QStringLiteral("Passage restored (to check)")));
}

// --- Speakers ------------------------------------------------------------------

Speaker EditorController::newSpeaker(const QList<Speaker> &speakers)
{
    // Starts at the count plus one and climbs past any id already taken. With S1 and S3, n = 3 is
    // taken, so the result is S4.
    qint64 n = speakers.size() + 1;
    const auto taken = [&](qint64 number) {
        const QString id = QStringLiteral("S%1").arg(number);
        return std::any_of(speakers.cbegin(), speakers.cend(), [&](const Speaker &s) { return s.id == id; });
    };
    while (taken(n))
        ++n;
    return Speaker{QStringLiteral("S%1").arg(n),
                   L::tr(QStringLiteral("Locuteur %1"), QStringLiteral("Speaker %1")).arg(n), n - 1};
}

void EditorController::setSpeaker(qsizetype paragraph, const QString &speakerId)
{
    // `paragraph` indexes m_maps.paragraphs, which counts paragraphs with and without words.
    if (paragraph < 0 || paragraph >= m_maps.paragraphs.size())
        return;
    const QTextBlock block = m_document->findBlock(int(m_maps.paragraphs[paragraph].range.location));
    if (!block.isValid())
        return;
    // The speaker is the paragraph's, not its characters'.
    const TextRange range{block.position(), 0};
    // A zero-length range at the block's start. Merging a format that holds only plSpeaker leaves
    // the block's other properties as they were.
    changeAttributes(range, [&] {
        QTextBlockFormat format;
        format.setProperty(plSpeaker, speakerId);
        QTextCursor(block).mergeBlockFormat(format);
    });
}

std::optional<QString> EditorController::assignNewSpeaker(qsizetype paragraph)
{
    if (!m_projectID || !m_mediaID)
        return std::nullopt;
    std::optional<QString> id;
    // The id is picked against the speakers the store holds at mutation time. `id` stays empty
    // when the callback does not run.
    m_store.mutateMedia(*m_projectID, *m_mediaID, false, [&](MediaItem &media) {
        const Speaker speaker = newSpeaker(media.speakers);
        media.speakers.append(speaker);
        id = speaker.id;
    });
    if (!id)
        return std::nullopt; // the item is gone: nobody to assign
    refreshOpenItem();
    setSpeaker(paragraph, *id);
    return id;
}

void EditorController::renameSpeaker(const QString &speakerId, const QString &name)
{
    if (!m_projectID || !m_mediaID)
        return;
    // Delegates to the overload with the open project and media.
    renameSpeaker(*m_projectID, *m_mediaID, speakerId, name);
}

void EditorController::renameSpeaker(const QUuid &project, const QUuid &media, const QString &speakerId,
                                     const QString &typed)
{
    // The blanks typed around a name are no part of it: every export and
    // copy would show them. A speaker keeps a name: a blank one (spaces or
    // zero-width characters alike) is refused.
    const QString name = TextBlank::trimmed(typed);
    if (name.isEmpty())
        return;
    m_store.mutateMedia(project, media, false, [&](MediaItem &item) {
        auto it = std::find_if(item.speakers.begin(), item.speakers.end(),
                               [&](const Speaker &s) { return s.id == speakerId; });
        if (it != item.speakers.end())
            it->name = name;
    });
    // A rename in an item that is not open changes only the store; the open item is refreshed, and
    // the revision emitted, only for the open one.
    if (m_projectID != project || m_mediaID != media)
        return;
    refreshOpenItem();
    ++m_revision;
    emit revisionChanged(m_revision);
}

void EditorController::playFromParagraph(qsizetype paragraph)
{
    if (paragraph < 0 || paragraph >= m_maps.paragraphs.size())
        return;
    // ParaInfo::start is 0 for a paragraph without words, so such a paragraph plays from the
    // media's start.
    m_player->seek(m_maps.paragraphs[paragraph].start, true);
    m_player->play();
}
