/*
 * Converts export formats and contents to and from their stored strings and gives each format its
 * label; fromRawValue checks each format in all() against rawValue, so the two mappings cannot
 * disagree.
 */
#include "export/ExportOptions.h"

#include "base/L.h"

namespace ExportFormats {

const QList<ExportFormat> &all()
{
    static const QList<ExportFormat> formats{ExportFormat::Docx, ExportFormat::Pdf, ExportFormat::Txt};
    return formats;
}

QString rawValue(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Docx:
        return QStringLiteral("docx");
    case ExportFormat::Pdf:
        return QStringLiteral("pdf");
    case ExportFormat::Txt:
        break;
    }
    // Txt, and any value other than Docx or Pdf, falls through to "txt".
    return QStringLiteral("txt");
}

std::optional<ExportFormat> fromRawValue(const QString &text)
{
    for (ExportFormat format : all()) {
        // Comparison is exact and case-sensitive: "pdf" matches, "PDF" returns nullopt.
        if (rawValue(format) == text)
            return format;
    }
    return std::nullopt;
}

QString label(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Docx:
        return QStringLiteral("Word (.docx)");
    case ExportFormat::Pdf:
        return QStringLiteral("PDF");
    case ExportFormat::Txt:
        break;
    }
    // Only this label is translated, in French or English.
    return L::tr(QStringLiteral("Texte (.txt)"), QStringLiteral("Text (.txt)"));
}

} // namespace ExportFormats

namespace ExportContents {

QString rawValue(ExportContent content)
{
    // Any value other than Full maps to "highlights".
    return content == ExportContent::Full ? QStringLiteral("full") : QStringLiteral("highlights");
}

std::optional<ExportContent> fromRawValue(const QString &text)
{
    if (text == QLatin1String("full"))
        return ExportContent::Full;
    if (text == QLatin1String("highlights"))
        return ExportContent::Highlights;
    return std::nullopt;
}

} // namespace ExportContents
