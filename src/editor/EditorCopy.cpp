// Copy with timecode and clip export of the selection.

#include "editor/EditorController.h"

#include "base/L.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/TimecodeCopy.h"
#include "editor/TranslationTiming.h"
#include "model/FrameRate.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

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
        if (!meets(sentence.start, sentence.end))
            continue;
        if (from <= sentence.start + margin && to >= sentence.end - margin) {
            texts.append(sentence.text);
            continue;
        }
        // The source words of the sentence, as the editor lays them under it.
        QList<Word> source;
        for (const Word &word : paragraph.words)
            if (TranslationAlign::sentenceOf(word, sentences) == k)
                source.append(word);
        const QStringList translated = sentence.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QList<std::pair<double, double>> times = TranslationAlign::times(source, translated, sentence);
        QStringList covered;
        for (qsizetype j = 0; j < translated.size() && j < times.size(); ++j)
            if (meets(times[j].first, times[j].second))
                covered.append(translated[j]);
        if (!covered.isEmpty())
            texts.append(covered.join(QLatin1Char(' ')));
    }
    return texts.join(QLatin1Char(' '));
}

// Runs of spaces and line breaks become one space; none at either end.
QString collapsed(QString text)
{
    text.replace(QChar::LineSeparator, QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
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

QString EditorController::plainText(TextRange range) const
{
    QString text = originalText(range);
    if (text.trimmed().isEmpty()) {
        // Only a translation line is selected: that is what is wanted.
        QTextCursor cursor(m_document);
        cursor.setPosition(int(range.location));
        cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        text = cursor.selectedText();
    }
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        line.replace(QChar::LineSeparator, QLatin1Char(' '));
        line = line.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> EditorController::timecodeCopyText()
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
        if (!translated.isEmpty())
            text += QStringLiteral("\n\n")
                    + TimecodeCopy::block(translated, L::tr(QStringLiteral("Traduction : "), QStringLiteral("Translation: ")),
                                          tcIn, tcOut, withSpeaker);
    }
    return text;
}

void EditorController::copyWithTimecode()
{
    const std::optional<QString> text = timecodeCopyText();
    if (!text)
        return;
    const std::optional<MediaItem> item = media();
    QGuiApplication::clipboard()->setText(*text);
    const bool translated = item && item->transcript && item->transcript->hasTranslation();
    ToastCenter::shared().show(translated ? L::tr(QStringLiteral("Copié avec timecode et traduction"),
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
