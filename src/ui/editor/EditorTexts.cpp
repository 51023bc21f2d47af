/*
 * Builds the editor's plain texts from their inputs alone. PL_TAB becomes a tab index through a
 * strict decimal check, and media seconds become timecodes offset by the item's start timecode.
 * The play rate becomes a speed label, items become file-menu entries, and edit mode picks the key
 * hint. span builds on timecode, which builds on startFrames.
 */
#include "ui/editor/EditorTexts.h"

#include "app/StatusText.h"
#include "base/L.h"
#include "model/FrameRate.h"
#include "ui/editor/TranscriptTextView.h"

#include <QRegularExpression>

#include <cmath>

namespace EditorTexts {

std::optional<qint64> parseDecimal(const QString &text)
{
    // Only a sign and digits match, so " 3", "3.0" or empty text give nothing; toLongLong's ok
    // flag then rejects digits beyond 64 bits.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

qint64 initialTab(const std::optional<QString> &plTab)
{
    // Unset or unparsable gives 0; "-1" passes through unchanged.
    return plTab ? parseDecimal(*plTab).value_or(0) : 0;
}

qint64 startFrames(const MediaItem &item)
{
    // A start timecode that does not parse counts from frame 0.
    return Timecode::frames(item.startTimecode, item.rate).value_or(0);
}

QString timecode(const MediaItem &item, double seconds)
{
    return Timecode::string(seconds, startFrames(item), item.rate);
}

QString span(const MediaItem &item, double start, double end)
{
    return timecode(item, start) + QStringLiteral(" → ") + timecode(item, end);
}

QString speedText(float rate)
{
    const QString sign = rate < 0 ? QStringLiteral("−") : QString();
    // Paused (0) reads as 1×; -4 gives "−4×", and fractional rates print with no decimals.
    const double magnitude = rate == 0 ? 1.0 : std::fabs(double(rate));
    return L::tr(QStringLiteral("Vitesse"), QStringLiteral("Speed")) + QLatin1Char(' ') + sign
           + QString::number(magnitude, 'f', 0) + QStringLiteral("×");
}

QString fileMenuEntry(const MediaItem &item)
{
    if (item.status == MediaStatus::Ready)
        return item.name;
    return item.name + QStringLiteral("  — ") + statusText(item);
}

QString keyHint(bool editMode)
{
    // The text view names its own keys (Ctrl+Space has a second binding there).
    if (editMode)
        return TranscriptTextView::editModeHint();
    return L::tr(QStringLiteral("Espace : lecture · J K L : transport · ← → : image par image"),
                 QStringLiteral("Space: play · J K L: transport · ← →: frame step"));
}

} // namespace EditorTexts
