/*
 * Maps any integer to one of eight fixed colours by its low three bits, and gives that colour as
 * six upper-case hex digits.
 */
#include "export/SpeakerPalette.h"

#include <array>

namespace SpeakerPalette {

QColor color(qint64 index)
{
    static constexpr std::array<QRgb, 8> palette{0x4F46E5, 0xF43F5E, 0x0891B2, 0xF59E0B,
                                                 0x8B5CF6, 0x10B981, 0x3B82F6, 0xEC4899};
    // The mask also keeps negative indexes in range: -1 gives entry 7, and 9 gives entry 1.
    return QColor::fromRgb(palette[std::size_t(index & 7)]);
}

QString hex(qint64 index)
{
    const QColor c = color(index);
    return QString::asprintf("%02X%02X%02X", c.red(), c.green(), c.blue());
}

} // namespace SpeakerPalette
