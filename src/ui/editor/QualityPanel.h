#pragma once

#include "ui/editor/TabPage.h"

// The quality-control report of the open media item: voice found, language,
// words to check, and the passages removed, each of which can be listened
// to and put back. Without an applied report, a notice says why.
class QualityPanel : public TabPage
{
    Q_OBJECT
public:
    explicit QualityPanel(const EditorContext &context, QWidget *parent = nullptr);

    // "0:42 sur 1:05 (3 passages)", "(1 passage)".
    static QString voiceValue(const QCReport &report);
    // "Anglais (99 %)", or the name alone without a probability.
    static QString languageValue(const QString &code, std::optional<double> probability);
    // The language line's value: the detected language, "Aucune"/"None" when
    // detection settled on none; no line when no detection was asked for.
    static std::optional<QString> detectedLanguage(const MediaItem &item);
    // Which engines made the transcript ("stand-in" named as such), when known.
    static std::optional<QString> enginesText(const QCReport &report);
    // Whether the report is shown in full (present and applied).
    static bool isApplied(const std::optional<MediaItem> &item);

    // Seeks half a second before the passage and plays when paused.
    static void listen(class PlayerController &player, const QCItem &passage);

protected:
    void fill(QVBoxLayout *column) override;

private:
    QWidget *uncertainLine(bool withTooltip);
    // Speaker detection failed beside the transcription: said, with its cause.
    static QWidget *speakerFailure(const QString &cause);
    // A later run (speakers, retranscription) failed and left the text as
    // it was: its message stays here after the toast has gone.
    static QWidget *lastRunFailure(const QString &message);
    // The source could not be read whole: the transcript covers what was read.
    static QWidget *shortRead(const ShortRead &read);
    QWidget *passageCard(const MediaItem &item, const QCItem &passage);
};
