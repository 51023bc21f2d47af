#include "base/ByteText.h"

#include "base/L.h"

#include <QLocale>

#include <cmath>

namespace ByteText {

QString format(qint64 bytes)
{
    const QLocale locale = L::isFrench() ? QLocale(QLocale::French, QLocale::France)
                                         : QLocale(QLocale::English, QLocale::UnitedStates);
    // Decimals so that the figure keeps about three significant digits.
    double value = std::abs(double(bytes));
    while (value >= 1000)
        value /= 1000;
    const int wanted = bytes < 1000 ? 0 : value >= 100 ? 0 : value >= 10 ? 1 : 2;
    // Fewer decimals when they would only be zeros ("5 GB", "1.5 MB").
    int precision = 0;
    const auto rounded = [value](int p) { return std::round(value * std::pow(10, p)) / std::pow(10, p); };
    while (precision < wanted && rounded(precision) != rounded(wanted))
        ++precision;
    return locale.formattedDataSize(bytes, precision, QLocale::DataSizeSIFormat);
}

} // namespace ByteText
