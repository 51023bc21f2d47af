#include "pipeline/SpeechMap.h"

#include <algorithm>

namespace QualityControl {

SpeechMap::SpeechMap(const QList<Region> &list) : regions(list)
{
    offsets.reserve(regions.size());
    double offset = 0;
    for (const Region &region : regions) {
        offsets.append(offset);
        offset += (region.end - region.start) + kRegionGap;
    }
}

double SpeechMap::original(double t) const
{
    if (offsets.isEmpty())
        return t;
    // The last region whose offset is not above t (the first when t is below all).
    qsizetype low = 0;
    qsizetype high = offsets.size() - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (t >= offsets[middle])
            low = middle;
        else
            high = middle - 1;
    }
    const Region &region = regions[low];
    return std::min(region.start + std::max(t - offsets[low], 0.0), region.end);
}

} // namespace QualityControl
