/*
 * Builds the quality-control tab of the open media item. fill receives the page's column and adds
 * rows to it in a fixed order: a failure left by the last re-run, a short-read warning, and then
 * one of two things. Without an applied report it shows a notice. With one it shows the full
 * report, with voice share, language, speaker failure, words to check with a legend and engines,
 * followed by one card per removed passage. The static helpers turn report fields into display
 * strings without touching any widget. The buttons built here capture editor or player pointers
 * from the context, so a click goes straight to nextUncertain, restore or listen.
 */
#include "ui/editor/QualityPanel.h"

#include "app/StatusText.h"
#include "base/L.h"
#include "editor/EditorController.h"
#include "editor/PlayerController.h"
#include "model/Languages.h"
#include "ui/editor/ClampedText.h"
#include "ui/editor/EditorTexts.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/SymbolView.h"
#include "ui/shell/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One line of the report: symbol, bold label, value.
QWidget *reportRow(const QString &symbol, const QString &label, const QString &value)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *icon = new SymbolView(symbol, 13, Theme::primary);
    // The fixed 18-pixel width gives every row's label the same left edge whatever the symbol's
    // own width; the 26-pixel indents of the cause notes further down equal this 18 plus the row's
    // 8 spacing.
    icon->setFixedWidth(18);
    row->addWidget(icon);
    row->addWidget(new TextLabel(label, Font::lato(12, QFont::Bold), Theme::text2));
    auto *text = new TextLabel(value, Font::lato(12), Theme::text);
    text->setWordWrap(true);
    // The label takes its natural width and the wrapped value takes stretch 1, so a long value
    // wraps in the space left instead of widening the row.
    row->addWidget(text, 1);
    return box;
}

// Wrapped text used for explanations and technical causes; each caller picks the size and colour.
TextLabel *note(const QString &text, int size, const ThemeColor &color)
{
    auto *label = new TextLabel(text, Font::lato(size), color);
    label->setWordWrap(true);
    return label;
}

// A word as uncertain words look in the text: a dotted line below it.
class UncertainSample : public QWidget
{
public:
    // The word's width plus 2 and the line height plus 3 leave room for the dotted line drawn 2
    // pixels under the baseline with a 1.5-wide pen.
    UncertainSample() { setFixedSize(Kit::textWidth(Font::lato(12), word()) + 2, QFontMetrics(Font::lato(12)).height() + 3); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(Font::lato(12));
        p.setPen(Theme::text());
        const QFontMetrics metrics(Font::lato(12));
        // The baseline is placed at the ascent so the glyphs start at the top edge; the
        // underline's y is measured from the same ascent.
        p.drawText(QPoint(0, metrics.ascent()), word());
        // Theme colours are read at each paint, so the sample follows the appearance in force.
        QPen dots(Theme::uncertain(), 1.5, Qt::DotLine);
        p.setPen(dots);
        const int y = metrics.ascent() + 2;
        p.drawLine(0, y, Kit::textWidth(Font::lato(12), word()), y);
    }

private:
    static QString word() { return L::tr(QStringLiteral("mot"), QStringLiteral("word")); }
};

} // namespace

QualityPanel::QualityPanel(const EditorContext &context, QWidget *parent) : TabPage(context, 12, Item | Editor, parent)
{
    refresh();
}

QString QualityPanel::voiceValue(const QCReport &report)
{
    // French counts 0 and 1 in the singular, English 1 alone.
    const qint64 n = report.speechRegions;
    // With n = 0, French gives "(0 passage)" and English "(0 passages)"; with n = 2, both give
    // "passages".
    const bool singular = L::isFrench() ? (n == 0 || n == 1) : n == 1;
    return formatDuration(report.speechSeconds) + L::tr(QStringLiteral(" sur "), QStringLiteral(" of "))
           + formatDuration(report.totalSeconds) + QStringLiteral(" (") + QString::number(n)
           + (singular ? QStringLiteral(" passage)") : QStringLiteral(" passages)"));
}

QString QualityPanel::languageValue(const QString &code, std::optional<double> probability)
{
    QString value = languageName(code);
    // A nullopt, NaN or infinite probability adds nothing. 0.987 becomes "99 %", with no decimals
    // and a space before the sign in both languages.
    if (probability && std::isfinite(*probability))
        value += QStringLiteral(" (") + QString::number(*probability * 100, 'f', 0) + QStringLiteral(" %)");
    return value;
}

std::optional<QString> QualityPanel::detectedLanguage(const MediaItem &item)
{
    // "?" is what a transcript keeps when nothing was detected; "auto" is
    // what earlier versions kept in the report then.
    const auto settled = [](const QString &code) {
        return !code.isEmpty() && code != QLatin1String("?") && code != QLatin1String("auto");
    };
    // With no report there is no line, even when a transcript exists.
    if (!item.qc)
        return std::nullopt;
    const std::optional<QString> &code = item.qc->languageDetected;
    // A settled code gives the language name, plus its probability when known. A code that is
    // present but unsettled, or no code while the transcript's own language is unsettled, gives
    // "None". Any other case gives no line.
    if (code && settled(*code))
        return languageValue(*code, item.qc->languageProbability);
    // Detection was asked for and settled on none (no speech at all).
    if (code || (item.transcript && !settled(item.transcript->language)))
        return L::tr(QStringLiteral("Aucune"), QStringLiteral("None"));
    return std::nullopt;
}

std::optional<QString> QualityPanel::enginesText(const QCReport &report)
{
    const auto name = [](const QString &engine) {
        return engine == QLatin1String("stand-in")
                   ? L::tr(QStringLiteral("substitut de développement"), QStringLiteral("development stand-in"))
                   : engine;
    };
    QStringList parts;
    // Each known engine adds one part. With both known the result reads "Engines — transcription:
    // A · voice detection: B". With neither, fill adds no engines line.
    if (report.transcriptionEngine)
        parts.append(L::tr(QStringLiteral("transcription : "), QStringLiteral("transcription: "))
                     + name(*report.transcriptionEngine));
    if (report.speechEngine)
        parts.append(L::tr(QStringLiteral("détection de la voix : "), QStringLiteral("voice detection: "))
                     + name(*report.speechEngine));
    if (parts.isEmpty())
        return std::nullopt;
    return L::tr(QStringLiteral("Moteurs — "), QStringLiteral("Engines — ")) + parts.join(QStringLiteral(" · "));
}

bool QualityPanel::isApplied(const std::optional<MediaItem> &item)
{
    // True only when an item is present, it has a report and that report is enabled. fill
    // dereferences item->qc right after this test.
    return item && item->qc && item->qc->enabled;
}

void QualityPanel::listen(PlayerController &player, const QCItem &passage)
{
    // Start 12.3 seeks to 11.8. Start 0.2 gives -0.3, which clamps to 0. A NaN or infinite start
    // makes t non-finite, which also seeks to 0.
    const double t = passage.start - 0.5;
    player.seek(std::isfinite(t) && t > 0 ? t : 0.0, true);
    // togglePlay is called only at rate 0, so a player that is already running keeps running.
    if (player.rate() == 0)
        player.togglePlay();
}

QWidget *QualityPanel::uncertainLine(bool withTooltip)
{
    // The count and the button's enabled state are taken once, when the line is built.
    const qsizetype count = context().editor.uncertainCount();
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(reportRow(QStringLiteral("exclamationmark.triangle"),
                             L::tr(QStringLiteral("Mots à vérifier"), QStringLiteral("Words to check")),
                             QString::number(count)),
                   1);
    auto *next = new KitButton(ButtonStyle::Secondary, L::tr(QStringLiteral("Suivant"), QStringLiteral("Next")));
    next->setObjectName(QStringLiteral("nextUncertain"));
    next->setEnabled(count > 0);
    if (withTooltip)
        next->setToolTip(QStringLiteral("Ctrl+Alt+U"));
    EditorController *editor = &context().editor;
    // With this panel as the context object, the connection ends when the panel is destroyed. The
    // lambda holds only the editor pointer.
    connect(next, &QAbstractButton::clicked, this, [editor] { editor->nextUncertain(); });
    row->addWidget(next);
    return box;
}

QWidget *QualityPanel::speakerFailure(const QString &cause)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("speakerFailure"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(reportRow(QStringLiteral("person.2"), L::tr(QStringLiteral("Locuteurs"), QStringLiteral("Speakers")),
                                L::tr(QStringLiteral("la détection a échoué : tout le texte est attribué à un seul "
                                                     "locuteur. Relancez-la avec Propriétés ▸ Détecter les locuteurs."),
                                      QStringLiteral("detection failed: the whole text is given to one speaker. Run it "
                                                     "again with Properties ▸ Detect speakers."))));
    TextLabel *technical = note(cause, 11, Theme::muted);
    technical->setObjectName(QStringLiteral("speakerFailureCause"));
    // The technical cause can be selected and copied.
    technical->setTextInteractionFlags(Qt::TextSelectableByMouse);
    technical->setContentsMargins(26, 0, 0, 0); // under the text, past the symbol
    column->addWidget(technical);
    return box;
}

QWidget *QualityPanel::shortRead(const ShortRead &read)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("shortRead"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *icon = new SymbolView(QStringLiteral("exclamationmark.triangle"), 13, Theme::uncertain);
    icon->setFixedWidth(18);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *text = new TextLabel(read.text(), Font::lato(12, QFont::Bold), Theme::uncertain);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    return box;
}

QWidget *QualityPanel::lastRunFailure(const QString &message)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("lastRunFailure"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The sentence of the job first, the program's words below it.
    const QString text = message.trimmed();
    column->addWidget(reportRow(QStringLiteral("exclamationmark.triangle"),
                                L::tr(QStringLiteral("Dernière relance"), QStringLiteral("Last run")),
                                text.section(u'\n', 0, 0)));
    const QString rest = text.section(u'\n', 1);
    if (!rest.isEmpty()) {
        TextLabel *technical = note(rest, 11, Theme::muted);
        technical->setObjectName(QStringLiteral("lastRunFailureCause"));
        technical->setTextInteractionFlags(Qt::TextSelectableByMouse);
        technical->setContentsMargins(26, 0, 0, 0); // under the text, past the symbol
        column->addWidget(technical);
    }
    return box;
}

QWidget *QualityPanel::passageCard(const MediaItem &item, const QCItem &passage)
{
    auto *card = new QWidget;
    // The passage's UUID makes each card's object name unique within the list.
    card->setObjectName(QStringLiteral("passage-") + passage.id.toString(QUuid::WithoutBraces));
    auto *frame = new QVBoxLayout(card);
    frame->setContentsMargins(0, 0, 0, 0);
    FillBox::Look look;
    look.stroke = Theme::border;
    look.radius = 8;
    auto *box = new FillBox(look);
    frame->addWidget(box);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    column->addWidget(new TextLabel(EditorTexts::span(item, passage.start, passage.end),
                                    EditorWidgets::mono(11, QFont::Medium), Theme::primary));
    column->addWidget(new TextLabel(passage.reasonLabel(), Font::lato(11, QFont::Bold), Theme::text2));
    column->addWidget(new ClampedText(passage.text, {Font::lato(12), Theme::text, 3, true, std::nullopt, 1.0, 0}));
    auto *buttons = new QHBoxLayout;
    auto *listenButton = new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("Écouter"), QStringLiteral("Listen")));
    listenButton->setObjectName(QStringLiteral("listen"));
    auto *restoreButton = new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("Réinsérer"), QStringLiteral("Restore")));
    restoreButton->setObjectName(QStringLiteral("restore"));
    PlayerController *player = context().editor.player();
    // The passage is captured by value, so each button keeps its own copy of the passage it was
    // built for.
    connect(listenButton, &QAbstractButton::clicked, this, [player, passage] { listen(*player, passage); });
    EditorController *editor = &context().editor;
    connect(restoreButton, &QAbstractButton::clicked, this, [editor, passage] { editor->restore(passage); });
    buttons->addWidget(listenButton);
    buttons->addWidget(restoreButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return card;
}

void QualityPanel::fill(QVBoxLayout *column)
{
    // One copy of the item is taken here, and every test in fill reads this snapshot.
    const std::optional<MediaItem> item = context().item();
    // A ready item keeps an error only from a re-run that failed.
    if (item && item->status == MediaStatus::Ready && item->errorMessage && !item->errorMessage->trimmed().isEmpty())
        column->addWidget(lastRunFailure(*item->errorMessage));
    if (item && item->shortRead)
        column->addWidget(shortRead(*item->shortRead));
    // This branch also runs when there is no item at all; uncertainLine is still added, and fill
    // stops before anything that needs the report.
    if (!isApplied(item)) {
        column->addWidget(note(
            L::tr(QStringLiteral("Le contrôle qualité n'a pas été appliqué à cette transcription (version précédente ou "
                                 "option désactivée). Utilisez Propriétés ▸ Retranscrire pour l'appliquer."),
                  QStringLiteral("Quality control wasn't applied to this transcript (earlier version or option turned "
                                 "off). Use Properties ▸ Retranscribe to apply it.")),
            12, Theme::text2));
        if (item && item->qc && item->qc->speakerDetectionError)
            column->addWidget(speakerFailure(*item->qc->speakerDetectionError));
        column->addWidget(uncertainLine(false));
        return;
    }
    // isApplied has already confirmed that both the item and its report exist.
    const QCReport &qc = *item->qc;
    column->addWidget(reportRow(QStringLiteral("waveform.badge.magnifyingglass"),
                                L::tr(QStringLiteral("Voix détectée"), QStringLiteral("Voice detected")), voiceValue(qc)));
    column->addWidget(note(L::tr(QStringLiteral("Seuls les passages où une voix est détectée sont transcrits : Whisper "
                                                "ne peut pas inventer de texte dans le bruit ou le silence."),
                                 QStringLiteral("Only passages where a voice is detected are transcribed: Whisper "
                                                "can't invent text in noise or silence.")),
                           11, Theme::muted));
    // When detectedLanguage gives nullopt, no language row is added.
    if (const std::optional<QString> language = detectedLanguage(*item))
        column->addWidget(reportRow(QStringLiteral("globe"),
                                    L::tr(QStringLiteral("Langue détectée"), QStringLiteral("Language detected")),
                                    *language));
    if (qc.speakerDetectionError)
        column->addWidget(speakerFailure(*qc.speakerDetectionError));
    column->addWidget(uncertainLine(true));

    auto *legend = new QHBoxLayout;
    legend->setSpacing(6);
    legend->addWidget(new UncertainSample, 0, Qt::AlignVCenter);
    legend->addWidget(note(L::tr(QStringLiteral("= confiance faible de Whisper : à réécouter"),
                                 QStringLiteral("= low Whisper confidence: listen again")),
                           11, Theme::muted),
                      1, Qt::AlignVCenter);
    column->addLayout(legend);
    if (const std::optional<QString> engines = enginesText(qc)) {
        TextLabel *line = note(*engines, 11, Theme::muted);
        line->setObjectName(QStringLiteral("engines"));
        column->addWidget(line);
    }
    column->addWidget(new Divider(Qt::Horizontal));
    // The count always appears, so an empty list reads "Removed passages (0)" followed by "None.".
    column->addWidget(new TextLabel(L::tr(QStringLiteral("Passages retirés"), QStringLiteral("Removed passages"))
                                        + QStringLiteral(" (") + QString::number(qc.removed.size()) + QLatin1Char(')'),
                                    Font::lato(13, QFont::Bold), Theme::text));
    if (qc.removed.isEmpty())
        column->addWidget(new TextLabel(L::tr(QStringLiteral("Aucun."), QStringLiteral("None.")), Font::lato(12),
                                        Theme::text2));
    for (const QCItem &passage : qc.removed)
        column->addWidget(passageCard(*item, passage));
}
