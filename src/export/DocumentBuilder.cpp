#include "export/DocumentBuilder.h"

#include "base/L.h"
#include "model/FrameRateLabel.h"
#include "model/Languages.h"
#include "model/TextBlank.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace DocumentBuilder {

namespace {

// The user's locale when it speaks the interface language (its territory's
// forms: "15 décembre" in France, "2026-12-15" in Quebec), else the
// interface language's own: the date reads in the document's language.
QLocale dateLocale()
{
    const QLocale system = QLocale::system();
    const QLocale::Language language = L::isFrench() ? QLocale::French : QLocale::English;
    if (system.language() == language)
        return system;
    return L::isFrench() ? QLocale(QLocale::French, QLocale::France) : QLocale(QLocale::English, QLocale::UnitedStates);
}

QString stamp(const QDateTime &now)
{
    const QLocale locale = dateLocale();
    const QDateTime local = now.toLocalTime();
    return QStringLiteral("Palomet · ") + locale.toString(local.date(), QLocale::LongFormat) + QLatin1Char(' ')
           + locale.toString(local.time(), QLocale::ShortFormat);
}

// A language's name inside the line: French writes it in lower case
// ("français"), English with its capital.
QString languageInLine(const QString &code)
{
    QString name = languageName(code);
    if (L::isFrench() && !name.isEmpty())
        name[0] = name[0].toLower();
    return name;
}

// "?" is what a transcript keeps when no language was detected (no speech).
QString transcriptLanguage(const QString &code)
{
    if (code.isEmpty() || code == QLatin1String("?") || code == QLatin1String("auto"))
        return L::tr(QStringLiteral("langue non détectée"), QStringLiteral("language not detected"));
    return languageInLine(code);
}

QString sourceLine(const MediaItem &item, const Transcript &transcript, const ExportOptions &options)
{
    QString line = L::tr(QStringLiteral("Source : "), QStringLiteral("Source: ")) + QFileInfo(item.sourcePath).fileName() + QStringLiteral(" · TC ")
                   + item.startTimecode + QStringLiteral(" · ") + shownLabel(item.rate) + QStringLiteral(" · ")
                   + transcriptLanguage(transcript.language);
    if (options.includeTranslation && transcript.hasTranslation() && transcript.translationLanguage)
        line += QStringLiteral(" → ") + languageInLine(*transcript.translationLanguage);
    return line;
}

// French sets a space before the colon, English does not.
QString colon()
{
    return L::tr(QStringLiteral(" : "), QStringLiteral(": "));
}

QString translationPrefix()
{
    return L::tr(QStringLiteral("Traduction : "), QStringLiteral("Translation: "));
}

std::optional<qint64> speakerColor(const MediaItem &item, const QString &speakerId)
{
    for (const Speaker &speaker : item.speakers) {
        if (textEqual(speaker.id, speakerId))
            return speaker.colorIndex;
    }
    return std::nullopt;
}

void fullContent(QList<DocBlock> &out, const MediaItem &item, const Transcript &transcript,
                 const ExportOptions &options, qint64 startFrames)
{
    for (const Paragraph &paragraph : transcript.paragraphs) {
        if (paragraph.words.isEmpty())
            continue;
        QString label = QLatin1Char('[')
                        + Timecode::string(paragraph.words.constFirst().start, startFrames, item.rate)
                        + QLatin1Char(']');
        if (options.includeSpeakers)
            label += QStringLiteral("  ") + item.speakerName(paragraph.speakerID);
        out.append(DocBlock::label(label, speakerColor(item, paragraph.speakerID)));
        out.append(DocBlock::paragraph(runs(paragraph.words)));
        if (options.includeTranslation && paragraph.translation) {
            // A sentence the translator answered with nothing adds no space,
            // and a translation of such sentences alone gives no line.
            QStringList texts;
            for (const TranslatedSentence &sentence : *paragraph.translation)
                texts.append(sentence.text);
            const QString text = TextBlank::join(texts);
            if (!text.isEmpty())
                out.append(DocBlock::translation(translationPrefix() + text));
        }
    }
}

bool holdsRightToLeft(const QString &text)
{
    for (const char32_t code : text.toUcs4()) {
        const QChar::Direction direction = QChar::direction(code);
        if (direction == QChar::DirR || direction == QChar::DirAL)
            return true;
    }
    return false;
}

// The speaker's name before a highlighted piece, isolated (FSI … PDI) when
// either is written right to left: the name then cannot carry the colon or
// the piece's words along in its own direction, and the line takes the
// direction of the piece's own text. Left-to-right names and pieces stay
// as they are.
QString speakerBeside(const QString &name, const QString &piece)
{
    if (!holdsRightToLeft(name) && !holdsRightToLeft(piece))
        return name;
    return QChar(0x2068) + name + QChar(0x2069);
}

void highlightsContent(QList<DocBlock> &out, const MediaItem &item, const Transcript &transcript,
                       const ExportOptions &options, qint64 startFrames)
{
    const QList<HighlightRun> highlightRuns = transcript.highlightRuns();
    if (highlightRuns.isEmpty()) {
        out.append(DocBlock::meta(L::tr(QStringLiteral("(aucun highlight)"), QStringLiteral("(no highlights)"))));
        return;
    }
    const bool translate = options.includeTranslation && transcript.hasTranslation();
    for (const HighlightRun &run : highlightRuns) {
        out.append(DocBlock::label(QLatin1Char('[') + Timecode::string(run.start, startFrames, item.rate)
                                   + QStringLiteral(" – ") + Timecode::string(run.end, startFrames, item.rate)
                                   + QLatin1Char(']')));
        for (const HighlightPiece &piece : run.pieces) {
            const QString text = options.includeSpeakers
                                     ? speakerBeside(item.speakerName(piece.speaker), piece.text) + colon()
                                           + piece.text
                                     : piece.text;
            out.append(DocBlock::paragraph({DocRun{text, false}}));
        }
        if (translate) {
            // Each piece's own paragraph, so that a wordless paragraph inside
            // the run cannot shift the lookup onto a neighbour.
            const QString text = transcript.translatedText(paragraphsOfRun(transcript, run), run.start, run.end);
            if (!text.isEmpty())
                out.append(DocBlock::translation(translationPrefix() + text));
        }
    }
}

} // namespace

QList<DocRun> runs(const QList<Word> &words)
{
    QList<DocRun> out;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const Word &word = words[i];
        const QString separator = i == 0 ? QString() : QStringLiteral(" ");
        if (out.isEmpty()) {
            out.append({separator + word.text, word.highlighted});
        } else if (word.highlighted == out.last().highlighted) {
            out.last().text += separator + word.text;
        } else if (word.highlighted) {
            out.last().text += separator;
            out.append({word.text, true});
        } else {
            out.append({separator + word.text, false});
        }
    }
    return out;
}

QList<qsizetype> paragraphsOfRun(const Transcript &transcript, const HighlightRun &run)
{
    QList<qsizetype> positions;
    qsizetype w = run.wordIndex;
    for (qsizetype p = run.paragraphIndex; p < transcript.paragraphs.size(); ++p, w = 0) {
        const QList<Word> &words = transcript.paragraphs[p].words;
        bool any = false;
        for (; w < words.size(); ++w) {
            if (!words[w].highlighted)
                break;
            any = true;
        }
        if (any)
            positions.append(p);
        if (w < words.size())
            break; // the run ended inside this paragraph
    }
    return positions;
}

QList<bool> keptWithNext(const QList<DocBlock> &blocks)
{
    QList<bool> kept(blocks.size(), false);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (blocks[i].kind == DocBlock::Kind::Label) {
            kept[i] = true;
        } else if (blocks[i].kind == DocBlock::Kind::Title) {
            // The title and its information lines and gaps, down to what
            // they introduce; with nothing under them but the next title,
            // they hold together only.
            qsizetype end = i + 1;
            while (end < blocks.size()
                   && (blocks[end].kind == DocBlock::Kind::Meta || blocks[end].kind == DocBlock::Kind::Spacer))
                ++end;
            const bool introduces = end < blocks.size() && blocks[end].kind != DocBlock::Kind::Title;
            for (qsizetype j = i; j < end; ++j)
                kept[j] = introduces || j + 1 < end;
            i = end - 1;
        }
    }
    return kept;
}

QList<DocBlock> blocks(const Project &project, const QList<MediaItem> &media, const ExportOptions &options)
{
    return blocks(project, media, options, QDateTime::currentDateTime());
}

QList<DocBlock> blocks(const Project &project, const QList<MediaItem> &media, const ExportOptions &options,
                       const QDateTime &now)
{
    const bool single = media.size() == 1;
    const QString word = options.content == ExportContent::Highlights
                             ? QStringLiteral("Highlights")
                             : L::tr(QStringLiteral("Transcription"), QStringLiteral("Transcript"));
    QList<DocBlock> out;
    out.append(DocBlock::title(word + QStringLiteral(" — ") + (single ? media.constFirst().name : project.name)));
    out.append(DocBlock::meta(stamp(now)));

    for (const MediaItem &item : media) {
        if (!item.transcript)
            continue;
        const Transcript &transcript = *item.transcript;
        if (!single) {
            out.append(DocBlock::spacer());
            out.append(DocBlock::title(item.name));
        }
        out.append(DocBlock::meta(sourceLine(item, transcript, options)));
        if (item.details && !TextBlank::isBlank(*item.details))
            out.append(DocBlock::meta(*item.details));
        out.append(DocBlock::spacer());
        const qint64 startFrames = Timecode::frames(item.startTimecode, item.rate).value_or(0);
        if (options.content == ExportContent::Full)
            fullContent(out, item, transcript, options, startFrames);
        else
            highlightsContent(out, item, transcript, options, startFrames);
    }
    return out;
}

} // namespace DocumentBuilder
