/*
 * Builds a clip's save dialog on SaveDialog. The suffix and the single name filter depend on
 * whether the item has video. A panel added below the file chooser holds the burn-in checkbox,
 * which appears only for video, and a small grey note on how the segment is copied. burnIn reads
 * that checkbox, so for an item without video it is false.
 */
#include "ui/export/ClipSaveDialog.h"

#include "base/L.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QStringList filtersFor(bool hasVideo)
{
    // Only one filter is given, so the dialog offers a single type: .mov for video, .m4a for sound
    // only. The suffix is listed in both letter cases.
    return {hasVideo ? QStringLiteral("QuickTime (*.mov *.MOV)") : QStringLiteral("MPEG-4 audio (*.m4a *.M4A)")};
}

} // namespace

ClipSaveDialog::ClipSaveDialog(QWidget *parent, const QString &proposedName, bool hasVideo, bool burnIn,
                               Settings *settings)
    : SaveDialog(parent, proposedName, hasVideo ? QStringLiteral("mov") : QStringLiteral("m4a"), filtersFor(hasVideo),
                 settings)
{
    auto *stack = new QWidget(this);
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(16, 10, 16, 10);
    column->setAlignment(Qt::AlignLeft);
    if (hasVideo) {
        m_burnIn = new QCheckBox(L::tr(QStringLiteral("Incruster le timecode dans l'image (réencodage, plus lent)"),
                                       QStringLiteral("Burn timecode into the picture (re-encode, slower)")),
                                 stack);
        m_burnIn->setObjectName(QStringLiteral("burnTC"));
        // Starts from the caller's value; ClipExport passes the stored burnTC setting here.
        m_burnIn->setChecked(burnIn);
        column->addWidget(m_burnIn);
    }
    // A sound clip has no key frame: it is copied from the selection's start.
    const QString note =
        hasVideo ? L::tr(QStringLiteral("Sans incrustation, le segment est recopié sans réencodage (rapide) à partir "
                                        "de l'image clé précédente."),
                         QStringLiteral("Without burn-in the segment is stream-copied (fast) from the previous "
                                        "keyframe."))
                 : L::tr(QStringLiteral("Le son du segment est recopié sans réencodage (rapide), à partir du début de "
                                        "la sélection."),
                         QStringLiteral("The segment's sound is stream-copied (fast), from the start of the "
                                        "selection."));
    m_note = Kit::plainLabel(note, stack);
    m_note->setWordWrap(true);
    // The fixed width gives the wrapping label a width to wrap at, so the size hint read below
    // reflects the wrapped text.
    m_note->setFixedWidth(420);
    QFont small = m_note->font();
    small.setPixelSize(11);
    m_note->setFont(small);
    Kit::setTextColor(m_note, m_note->palette().color(QPalette::PlaceholderText));
    column->addWidget(m_note);
    // A wrapped label gets no height of its own in the dialog's grid.
    stack->setMinimumHeight(stack->sizeHint().height());
    addAccessory(stack);
}

bool ClipSaveDialog::burnIn() const
{
    // m_burnIn is null without video, so this returns false for an audio item.
    return m_burnIn && m_burnIn->isChecked();
}
