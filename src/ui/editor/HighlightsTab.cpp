/*
 * Builds the highlights page from the editor's list of highlight runs. With no runs, fill shows a
 * hint and stops. Otherwise each run becomes a CardButton showing its time span, the speaker of
 * its first piece and its text. A click on a card hands that run to the editor's select. An export
 * button follows the cards and opens the export dialog through the app model.
 */
#include "ui/editor/HighlightsTab.h"

#include "app/AppModel.h"
#include "base/L.h"
#include "editor/EditorController.h"
#include "ui/editor/ClampedText.h"
#include "ui/editor/EditorTexts.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

HighlightsTab::HighlightsTab(const EditorContext &context, QWidget *parent) : TabPage(context, 8, Item | Editor, parent)
{
    // The first refresh runs here, in the subclass's constructor, rather than in TabPage's.
    refresh();
}

void HighlightsTab::fill(QVBoxLayout *column)
{
    const QList<HighlightRun> &runs = context().editor.highlights();
    // With no runs the page has only the hint, with no export button.
    if (runs.isEmpty()) {
        auto *hint = new TextLabel(
            L::tr(QStringLiteral("Sélectionnez du texte puis « Surligner » (Ctrl+Shift+H) pour marquer les passages importants."),
                  QStringLiteral("Select text then “Highlight” (Ctrl+Shift+H) to mark important passages.")),
            Font::lato(13), Theme::text2);
        hint->setWordWrap(true);
        hint->setContentsMargins(0, 8, 0, 8);
        column->addWidget(hint);
        return;
    }
    const std::optional<MediaItem> item = context().item();
    for (const HighlightRun &run : runs) {
        auto *card = new CardButton;
        // The card is named after the run's id, so each card can be found by its run.
        card->setObjectName(QStringLiteral("highlight-") + run.id());
        // Without an open item the span cannot be formatted, so a bare arrow is shown instead.
        card->addWidget(new TextLabel(item ? EditorTexts::span(*item, run.start, run.end) : QStringLiteral(" → "),
                                      EditorWidgets::mono(11, QFont::Medium), Theme::primary));
        if (!run.pieces.isEmpty()) {
            // The speaker comes from the first piece only. Without an item, the line is empty.
            const QString speaker = item ? item->speakerName(run.pieces.constFirst().speaker) : QString();
            card->addWidget(new TextLabel(speaker, Font::lato(12, QFont::Bold), Theme::text2));
        }
        ClampedText::Look look{Font::lato(13), Theme::text, 4, false, Theme::highlight, 0.6, 4};
        card->addWidget(new ClampedText(run.text(), look));
        EditorController *editor = &context().editor;
        // The run is captured by value, so the card selects the run as it was when the page was
        // built. The editor is reached through a pointer taken from the context.
        connect(card, &QAbstractButton::clicked, this, [editor, run] { editor->select(run); });
        column->addWidget(card);
    }
    auto *exportButton = new KitButton(ButtonStyle::Secondary,
                                       L::tr(QStringLiteral("Exporter les highlights…"),
                                             QStringLiteral("Export highlights…")),
                                       QStringLiteral("square.and.arrow.up"));
    exportButton->setObjectName(QStringLiteral("exportHighlights"));
    AppModel *model = &context().model;
    // The dialog opens on the highlights, the one thing this button is for.
    connect(exportButton, &QAbstractButton::clicked, this, [model] { model->setShowExport(true, false, true); });
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 4, 0, 0);
    row->addWidget(exportButton);
    // The stretch keeps the button at its natural width on the left.
    row->addStretch(1);
    column->addLayout(row);
}
