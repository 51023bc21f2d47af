#pragma once

#include "model/Records.h"

#include <QString>

#include <optional>

// Texts of the editor screen and its side panel that depend on nothing but
// their inputs, in the interface language in force.
namespace EditorTexts {

// A whole decimal number with an optional sign and nothing else, within 64
// bits (the first tab's PL_TAB); anything else, empty included, is nothing.
std::optional<qint64> parseDecimal(const QString &text);
// The side panel's first tab from PL_TAB: 0 unless it parses.
qint64 initialTab(const std::optional<QString> &plTab);

// The start of the item's timecode in frames; 0 when it does not parse.
qint64 startFrames(const MediaItem &item);
// The timecode of a media time for the item (the position, the cards).
QString timecode(const MediaItem &item, double seconds);
// "00:00:01:02 → 00:00:03:04".
QString span(const MediaItem &item, double start, double end);

// "Vitesse 2×", "Speed −4×" (U+2212), "Speed 1×" while paused.
QString speedText(float rate);

// The file menu's entry for an item: its name, then "  — " and the status
// text when it is not ready.
QString fileMenuEntry(const MediaItem &item);

// The tool bar's key hint outside and in edit mode.
QString keyHint(bool editMode);

} // namespace EditorTexts
