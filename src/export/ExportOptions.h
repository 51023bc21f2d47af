#pragma once

#include <QList>
#include <QString>

#include <optional>

// What a transcript export writes, and in which format.
enum class ExportFormat { Docx, Pdf, Txt };
enum class ExportContent { Full, Highlights };

namespace ExportFormats {
const QList<ExportFormat> &all();
// "docx", "pdf", "txt": also the file extension.
QString rawValue(ExportFormat format);
std::optional<ExportFormat> fromRawValue(const QString &text);
// "Word (.docx)", "PDF", "Texte (.txt)" / "Text (.txt)".
QString label(ExportFormat format);
} // namespace ExportFormats

namespace ExportContents {
QString rawValue(ExportContent content); // "full", "highlights"
std::optional<ExportContent> fromRawValue(const QString &text);
} // namespace ExportContents

struct ExportOptions {
    ExportFormat format = ExportFormat::Docx;
    ExportContent content = ExportContent::Full;
    bool includeSpeakers = true;
    // Not read by the writers: the dialog keeps its own scope choice.
    bool wholeProject = false;
    bool includeTranslation = true;
    bool operator==(const ExportOptions &) const = default;
};

// Consecutive words of one paragraph that share one highlight state.
struct DocRun {
    QString text;
    bool highlighted = false;
    bool operator==(const DocRun &) const = default;
};

// One block of the format-neutral document that every writer renders.
struct DocBlock {
    enum class Kind { Title, Meta, Label, Paragraph, Translation, Spacer };

    Kind kind = Kind::Spacer;
    QString text;                        // title, meta, label, translation
    std::optional<qint64> speakerColor;  // label: palette index, or the default colour
    QList<DocRun> runs;                  // paragraph

    static DocBlock title(const QString &text) { return {Kind::Title, text, {}, {}}; }
    static DocBlock meta(const QString &text) { return {Kind::Meta, text, {}, {}}; }
    static DocBlock label(const QString &text, std::optional<qint64> color = {}) { return {Kind::Label, text, color, {}}; }
    static DocBlock paragraph(const QList<DocRun> &runs) { return {Kind::Paragraph, {}, {}, runs}; }
    static DocBlock translation(const QString &text) { return {Kind::Translation, text, {}, {}}; }
    static DocBlock spacer() { return {}; }

    bool operator==(const DocBlock &) const = default;
};
