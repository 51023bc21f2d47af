// Copy with timecode and clip export of the selection.

#include "editor/EditorController.h"

#include "base/L.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/EditorText.h"
#include "editor/TimecodeCopy.h"
#include "editor/TranscriptClip.h"
#include "editor/TranscriptText.h"
#include "model/TranslationTiming.h"
#include "model/FrameRate.h"
#include "model/TextBlank.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace TimecodeCopy {

QString block(const QList<Piece> &pieces, const QString &prefix, const QString &tcIn, const QString &tcOut,
              bool withSpeaker)
{
    if (pieces.size() >= 2) {
        QStringList lines;
        for (const Piece &piece : pieces)
            lines.append(withSpeaker ? piece.speaker + QStringLiteral(" : ") + piece.text : piece.text);
        return prefix + QLatin1Char('[') + tcIn + QStringLiteral("]\n") + lines.join(QLatin1Char('\n'))
               + QStringLiteral("\n[") + tcOut + QLatin1Char(']');
    }
    const Piece piece = pieces.value(0);
    QString out = prefix + QLatin1Char('[') + tcIn + QStringLiteral("] ");
    if (withSpeaker && !piece.speaker.isEmpty())
        out += piece.speaker + QStringLiteral(" : ");
    return out + piece.text + QStringLiteral(" [") + tcOut + QLatin1Char(']');
}

} // namespace TimecodeCopy

namespace {

struct CopyPiece {
    TimecodeCopy::Piece piece;
    qsizetype paragraph = 0;
};

// Runs of white space and line breaks become one space; none at either end,
// nor any blank character there.
QString collapsed(const QString &text)
{
    return TextBlank::join({text});
}

// The translation that a span covers in one paragraph: each translated
// sentence it covers whole, and of a sentence it covers in part only the
// translated words whose estimated times meet it (a paragraph without
// sentence marks is one sentence, which a short selection covers little of).
QString coveredTranslation(const Paragraph &paragraph, double from, double to)
{
    if (!paragraph.translation)
        return {};
    // The margin leaves out what only touches the span.
    constexpr double margin = 0.01;
    const auto meets = [&](double start, double end) { return end > from + margin && start < to - margin; };
    QList<TranslatedSentence> sentences = *paragraph.translation;
    std::stable_sort(sentences.begin(), sentences.end(),
                     [](const TranslatedSentence &a, const TranslatedSentence &b) { return a.start < b.start; });
    QStringList texts;
    for (qsizetype k = 0; k < sentences.size(); ++k) {
        const TranslatedSentence &sentence = sentences[k];
        // A sentence the translator answered with nothing adds nothing.
        if (!meets(sentence.start, sentence.end) || collapsed(sentence.text).isEmpty())
            continue;
        if (from <= sentence.start + margin && to >= sentence.end - margin) {
            texts.append(collapsed(sentence.text));
            continue;
        }
        // The source words of the sentence, as the editor lays them under it.
        QList<Word> source;
        for (const Word &word : paragraph.words)
            if (TranslationAlign::sentenceOf(word, sentences) == k)
                source.append(word);
        // The translated words as the editor lays them out.
        const QStringList translated = TextBlank::words(sentence.text);
        const QList<std::pair<double, double>> times = TranslationAlign::times(source, translated, sentence);
        QStringList covered;
        for (qsizetype j = 0; j < translated.size() && j < times.size(); ++j)
            if (meets(times[j].first, times[j].second))
                covered.append(translated[j]);
        if (!covered.isEmpty())
            texts.append(covered.join(QLatin1Char(' ')));
    }
    return TextBlank::join(texts);
}

} // namespace

QString EditorController::originalText(TextRange range) const
{
    QString out;
    const qsizetype end = range.end();
    for (QTextBlock block = m_document->findBlock(int(range.location)); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qsizetype from = std::max<qsizetype>(fragment.position(), range.location);
            const qsizetype to = std::min<qsizetype>(fragment.position() + fragment.length(), end);
            if (from >= to || fragment.charFormat().hasProperty(plTransLine))
                continue;
            out += fragment.text().mid(from - fragment.position(), to - from);
        }
        const qsizetype breakAt = block.position() + block.length() - 1;
        if (block.next().isValid() && breakAt >= range.location && breakAt < end)
            out += QLatin1Char('\n');
    }
    return out;
}

// A run of line separators (the edges of a translation line left out)
// stands between two words as one space; at either end of the text or of a
// paragraph it stands for nothing.
QString EditorController::plainText(TextRange range) const
{
    QString shown = EditorText::selecting(*m_document, range).selectedText();
    shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QString text = originalText(range);
    if (text.trimmed().isEmpty() && text.size() < shown.size()) {
        // Only a translation line is selected: that is what is wanted.
        shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
        while (shown.startsWith(QLatin1Char('\n')))
            shown.remove(0, 1);
        while (shown.endsWith(QLatin1Char('\n')))
            shown.chop(1);
        return shown;
    }
    QString out;
    bool separated = false;
    for (const QChar c : std::as_const(text)) {
        if (c == QChar::LineSeparator) {
            separated = true;
            continue;
        }
        if (separated && !out.isEmpty() && !out.endsWith(QLatin1Char('\n')) && c != QLatin1Char('\n'))
            out += QLatin1Char(' ');
        separated = false;
        out += c;
    }
    return out;
}

namespace {

// The ranges of characters, in a document, whose format passes a test.
template <class Test>
QList<TextRange> formatRanges(const QTextDocument &document, Test test)
{
    QList<TextRange> ranges;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (test(fragment.charFormat()))
                ranges.append({fragment.position(), fragment.length()});
        }
    }
    return ranges;
}

void removeRanges(QTextDocument &document, const QList<TextRange> &ranges)
{
    for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
        QTextCursor cursor(&document);
        cursor.setPosition(int(it->location));
        cursor.setPosition(int(it->end()), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

// The words of a copied selection as they stand, without the translation
// lines between them, as plainText() gives them: a run of line separators
// is one space between two words and nothing at a paragraph's edge.
QTextDocumentFragment withoutTranslationLines(const QTextDocumentFragment &copied)
{
    QTextDocument words;
    QTextCursor(&words).insertFragment(copied);
    removeRanges(words, formatRanges(words, [](const QTextCharFormat &f) { return f.hasProperty(plTransLine); }));
    for (QTextBlock block = words.lastBlock(); block.isValid(); block = block.previous()) {
        const QString text = block.text();
        for (qsizetype end = text.size(); end > 0;) {
            if (text[end - 1] != QChar::LineSeparator) {
                --end;
                continue;
            }
            qsizetype start = end - 1;
            while (start > 0 && text[start - 1] == QChar::LineSeparator)
                --start;
            QTextCursor cursor(&words);
            cursor.setPosition(block.position() + int(start));
            cursor.setPosition(block.position() + int(end), QTextCursor::KeepAnchor);
            const QTextCharFormat format = cursor.charFormat();
            const bool edge = start == 0 || end == text.size();
            cursor.removeSelectedText();
            if (!edge)
                cursor.insertText(QStringLiteral(" "), format);
            end = start;
        }
    }
    return QTextDocumentFragment(&words);
}

} // namespace

void EditorController::copyPlain(TextRange range, bool cut)
{
    const QString text = plainText(range);
    auto *data = new QMimeData;
    data->setText(text);
    // What comes back with its structure is the words as copied, without
    // the translation lines between them; a translation line alone is
    // pasted as plain text.
    TranscriptClip::Clip clip = clipOf(range);
    clip.cut = cut;
    if (!text.isEmpty() && clip.text() == text)
        data->setData(TranscriptClip::mimeType, TranscriptClip::write(clip));
    QGuiApplication::clipboard()->setMimeData(data);
}

ReadBackResult EditorController::readNow() const
{
    const std::optional<MediaItem> item = media();
    return TranscriptText::readBack(*m_document, item ? item->transcript : std::nullopt,
                                    item ? item->speakers : QList<Speaker>{});
}

TranscriptClip::Clip EditorController::clipOf(TextRange range) const
{
    TranscriptClip::Clip clip;
    clip.media = m_mediaID.value_or(QUuid());
    const QTextCursor cursor = EditorText::selecting(*m_document, range);
    QTextDocument words;
    QTextCursor(&words).insertFragment(withoutTranslationLines(cursor.selection()));
    // Translation lines hold no breaks: the blocks are the selection's. Each
    // piece names the paragraph as the transcript has it now.
    const ReadBackResult now = readNow();
    QTextBlock source = m_document->findBlock(int(range.location));
    qsizetype paragraph = 0; // index in the transcript of the next block with words
    for (qsizetype b = 0; b < source.blockNumber() && b < now.maps.paragraphs.size(); ++b)
        paragraph += now.maps.paragraphs[b].wordCount > 0 ? 1 : 0;
    QList<std::pair<double, double>> pieces;
    for (QTextBlock block = words.begin(); block.isValid(); block = block.next(), source = source.next()) {
        TranscriptClip::Piece piece;
        if (source.isValid()) {
            const QTextBlockFormat format = source.blockFormat();
            piece.speaker = format.stringProperty(plSpeaker);
            const qsizetype b = source.blockNumber();
            if (b < now.maps.paragraphs.size() && now.maps.paragraphs[b].wordCount > 0) {
                const Paragraph &stored = now.transcript.paragraphs.value(paragraph++);
                piece.paragraph = stored.id;
                piece.speaker = stored.speakerID;
            }
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            TranscriptClip::Run run;
            run.text = fragment.text();
            if (format.hasProperty(plStart) && format.hasProperty(plEnd)) {
                run.start = format.doubleProperty(plStart);
                run.end = format.doubleProperty(plEnd);
                if (run.start >= 0 && run.end >= 0)
                    pieces.append({run.start, run.end});
                else
                    run.start = run.end = -1;
            }
            run.highlighted = format.hasProperty(plHL);
            run.uncertain = format.hasProperty(plUncertain);
            piece.runs.append(run);
        }
        clip.pieces.append(piece);
    }
    clip.sentences = TranscriptText::sentencesSpoken(TranscriptText::sentencesOf(*m_document), pieces);
    return clip;
}

void EditorController::insertPasted(QTextCursor &cursor, const QString &text, const QByteArray &structured)
{
    std::optional<TranscriptClip::Clip> clip;
    if (!structured.isEmpty())
        clip = TranscriptClip::read(structured);
    // Another program may have put other text beside a stale form.
    if (clip && clip->text() != text)
        clip.reset();
    // What is pasted gets the formats given here, not those of its
    // neighbours (a user input scope reports the change only when it closes).
    m_keepInserted = m_userInput > 0;
    m_pastRedo.clear();
    ++m_internal;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    if (clip) {
        QSet<QUuid> present;
        for (const Paragraph &paragraph : readNow().transcript.paragraphs)
            present.insert(paragraph.id);
        // The times the text's characters carry (a piece of a word has its
        // word's): pasted characters carrying some of them are a copy. Cut
        // words whose times only copies carry now are the words themselves,
        // moved.
        QSet<std::pair<double, double>> spoken;
        const EditorText now(*m_document);
        for (const EditorText::Run &run : now.runs()) {
            const QVariant start = run.format.property(plStart), end = run.format.property(plEnd);
            if (start.isValid() && end.isValid() && !run.format.hasProperty(plTransLine)
                && !(clip->cut && run.format.hasProperty(plCopy)))
                spoken.insert({start.toDouble(), end.toDouble()});
        }
        insertClip(cursor, *clip, present, spoken);
    } else {
        // Text from elsewhere has no times of its own: the read-back puts
        // it between its neighbours. One word over a selection stands for
        // what it replaces, as typing does.
        const bool oneWord = std::none_of(text.cbegin(), text.cend(), TranscriptText::isSeparator);
        cursor.insertText(text, m_replaced && oneWord ? EditorFormats::typing(*m_replaced, m_style)
                                                      : EditorFormats::base(m_style));
    }
    cursor.endEditBlock();
    --m_internal;
    m_mapsStale = true;
    scheduleRebuild();
}

namespace {

bool holdsWords(const TranscriptClip::Piece &piece)
{
    return std::any_of(piece.runs.cbegin(), piece.runs.cend(), [](const TranscriptClip::Run &run) {
        return std::any_of(run.text.cbegin(), run.text.cend(), [](QChar c) { return !TranscriptText::isSeparator(c); });
    });
}

} // namespace

// The pasted words join the paragraph they are pasted into; where the clip
// holds breaks, its paragraphs come with their own ids and speakers, and
// the words that were there keep their paragraph's.
void EditorController::insertClip(QTextCursor &cursor, const TranscriptClip::Clip &clip, const QSet<QUuid> &present,
                                  const QSet<std::pair<double, double>> &spoken)
{
    // Times, paragraphs and sentences are another item's: only the words
    // and their marks come over.
    const bool ours = m_mediaID && clip.media == *m_mediaID;
    const QTextBlockFormat home = cursor.block().blockFormat();
    // A paragraph cut comes back with its id; a copy's is a new paragraph.
    const auto cut = [&](const TranscriptClip::Piece &piece) {
        return ours && !piece.paragraph.isNull() && !present.contains(piece.paragraph);
    };
    const auto blockOf = [&](const TranscriptClip::Piece &piece) {
        if (!ours)
            return EditorFormats::paragraph(home.stringProperty(plSpeaker), QUuid());
        return EditorFormats::paragraph(piece.speaker, cut(piece) ? piece.paragraph : QUuid());
    };
    const QTextBlock first = cursor.block();
    const qsizetype at = cursor.position();
    const bool wordsBefore = EditorText::holdsWords(first, first.position(), at);
    const bool wordsAfter = EditorText::holdsWords(first, at, first.position() + first.length() - 1);
    const QTextCharFormat base = EditorFormats::base(m_style);
    // Each timed run carries the sentence it was spoken in, among those it
    // brings (the text's own sentences are found by their span).
    TranscriptText::Sentences brought;
    QList<int> keys;
    if (ours) {
        for (const TranslatedSentence &sentence : clip.sentences)
            brought.add(sentence);
        keys = TranscriptText::addSentences(*m_document, clip.sentences);
    }
    const int copy = ++TranscriptText::sentencesOf(*m_document).copies;
    const auto keyOf = [&](const TranscriptClip::Run &run) {
        const QList<TranslatedSentence> in = TranscriptText::sentencesSpoken(brought, {{run.start, run.end}});
        return in.isEmpty() ? -1 : int(keys.value(clip.sentences.indexOf(in.first()), -1));
    };
    for (qsizetype k = 0; k < clip.pieces.size(); ++k) {
        const TranscriptClip::Piece &piece = clip.pieces[k];
        if (k > 0)
            cursor.insertBlock(blockOf(piece), base);
        for (const TranscriptClip::Run &run : piece.runs) {
            QTextCharFormat format = base;
            if (ours && run.start >= 0) {
                format.setProperty(plStart, run.start);
                format.setProperty(plEnd, run.end);
                if (const int key = keyOf(run); key >= 0)
                    format.setProperty(plSentence, key);
                // A copy of words still there keeps no sentence from them.
                if (spoken.contains({run.start, run.end}))
                    format.setProperty(plCopy, copy);
            }
            if (run.highlighted)
                EditorFormats::addHighlight(format, m_style);
            if (run.uncertain)
                EditorFormats::addUncertain(format, m_style);
            cursor.insertText(run.text, format);
        }
    }
    const qsizetype last = clip.pieces.size() - 1;
    // Into a paragraph without words, a paragraph cut comes back whole; the
    // words of a copy take the speaker that paragraph shows, as they would
    // beside its words.
    if (!wordsBefore && holdsWords(clip.pieces.first()) && (last > 0 || !wordsAfter)
        && (wordsAfter || cut(clip.pieces.first())))
        QTextCursor(first).setBlockFormat(blockOf(clip.pieces.first()));
    // The last pasted paragraph takes the words after the caret into it
    // when it comes back from a cut (no other paragraph has its id); a
    // copy's does not take them from their paragraph.
    if (last > 0 && wordsAfter && !(cut(clip.pieces.last()) && holdsWords(clip.pieces.last())))
        QTextCursor(cursor.block()).setBlockFormat(home);
}

std::optional<TimecodeCopy::Copied> EditorController::timecodeCopyText()
{
    flushPendingRebuild();
    const std::optional<MediaItem> item = media();
    if (!item || !item->transcript || m_textSelection.length < 1)
        return std::nullopt;
    refreshMaps();
    const std::optional<TimeSpan> span = timeRange(m_textSelection);
    if (!span)
        return std::nullopt;
    // The text holds the whole words the timecodes frame: those the
    // selection cuts, and those of a translated sentence it takes in.
    TextRange selected = m_textSelection;
    if (std::optional<WordSpan> words = wordSpan(selected)) {
        const QList<WordRef> &all = m_maps.words;
        constexpr double slack = 0.001;
        while (words->first > 0 && all[words->first - 1].start >= span->start - slack)
            --words->first;
        while (words->last + 1 < all.size() && all[words->last + 1].end <= span->end + slack)
            ++words->last;
        const qsizetype from = std::min(selected.location, all[words->first].range.location);
        const qsizetype to = std::max(selected.end(), all[words->last].range.end());
        selected = {from, to - from};
    }
    const Transcript &transcript = *item->transcript;
    const Settings &settings = m_settings ? *m_settings : Settings::shared();
    const bool withSpeaker = settings.copySpeaker();

    QList<CopyPiece> pieces;
    qsizetype index = 0;
    for (const ParaInfo &info : m_maps.paragraphs) {
        if (info.wordCount < 1)
            continue;
        const qsizetype from = std::max(info.range.location, selected.location);
        const qsizetype to = std::min(info.range.end(), selected.end());
        if (to > from) {
            const QString text = collapsed(originalText({from, to - from}));
            if (!text.isEmpty())
                pieces.append({{item->speakerName(info.speakerID), text}, index});
        }
        ++index;
    }
    QList<qsizetype> paragraphs;
    for (const CopyPiece &piece : pieces)
        paragraphs.append(piece.paragraph);
    if (pieces.isEmpty()) {
        for (qsizetype i = 0; i < transcript.paragraphs.size(); ++i) {
            const QList<Word> &words = transcript.paragraphs[i].words;
            const double begins = words.isEmpty() ? 0 : words.first().start;
            const double ends = words.isEmpty() ? 0 : words.last().end;
            if (begins < span->end && ends > span->start)
                paragraphs.append(i);
        }
        for (qsizetype i : std::as_const(paragraphs)) {
            QStringList texts;
            for (const Word &word : transcript.paragraphs[i].words) {
                if (word.start < span->end && word.end > span->start)
                    texts.append(word.text);
            }
            if (!texts.isEmpty())
                pieces.append({{item->speakerName(transcript.paragraphs[i].speakerID), texts.join(QLatin1Char(' '))}, i});
        }
    }

    const qint64 startFrames = Timecode::frames(item->startTimecode, item->rate).value_or(0);
    const QString tcIn = Timecode::string(span->start, startFrames, item->rate);
    const QString tcOut = Timecode::string(span->end, startFrames, item->rate);
    QString text;
    if (settings.copyFileName())
        text = L::tr(QStringLiteral("Fichier : "), QStringLiteral("File: ")) + item->name + QLatin1Char('\n');
    QList<TimecodeCopy::Piece> main;
    for (const CopyPiece &piece : std::as_const(pieces))
        main.append(piece.piece);
    text += TimecodeCopy::block(main, QString(), tcIn, tcOut, withSpeaker);
    if (transcript.hasTranslation()) {
        QList<TimecodeCopy::Piece> translated;
        for (qsizetype i : std::as_const(paragraphs)) {
            const QString sentences = i < transcript.paragraphs.size()
                                          ? coveredTranslation(transcript.paragraphs[i], span->start, span->end)
                                          : QString();
            if (!sentences.isEmpty() && i < transcript.paragraphs.size())
                translated.append({item->speakerName(transcript.paragraphs[i].speakerID), sentences});
        }
        if (!translated.isEmpty()) {
            text += QStringLiteral("\n\n")
                    + TimecodeCopy::block(translated, L::tr(QStringLiteral("Traduction : "), QStringLiteral("Translation: ")),
                                          tcIn, tcOut, withSpeaker);
            return TimecodeCopy::Copied{text, true};
        }
    }
    return TimecodeCopy::Copied{text, false};
}

void EditorController::copyWithTimecode()
{
    const std::optional<TimecodeCopy::Copied> copied = timecodeCopyText();
    if (!copied)
        return;
    QGuiApplication::clipboard()->setText(copied->text);
    // Says what was copied: a translation with nothing for the passage adds none.
    ToastCenter::shared().show(copied->translated ? L::tr(QStringLiteral("Copié avec timecode et traduction"),
                                                  QStringLiteral("Copied with timecode and translation"))
                                          : L::tr(QStringLiteral("Copié avec timecode"),
                                                  QStringLiteral("Copied with timecode")));
}

void EditorController::exportClip()
{
    flushPendingRebuild();
    const std::optional<MediaItem> item = media();
    if (m_selection && item && m_clipExporter) {
        m_clipExporter(*m_projectID, *item, m_selection->start, m_selection->end);
        return;
    }
    ToastCenter::shared().show(L::tr(QStringLiteral("Sélectionnez d'abord du texte"), QStringLiteral("Select some text first")));
}
