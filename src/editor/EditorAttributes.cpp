/*
 * Reads and writes the per-character translation references and builds the character and block
 * formats that the editor applies. Sentence and word references each go through one helper in each
 * direction, and these differ only in their three property keys. Pixel sizes come from the style's
 * fontSize, which fromSettings fills from the settings. Both the base format and the translation
 * format go through sized. typing cleans the format that new text would inherit.
 */
#include "editor/EditorAttributes.h"

#include "base/Settings.h"

#include <cmath>

namespace {

std::optional<TransRef> refOf(const QTextFormat &format, int idKey, int startKey, int endKey)
{
    // Only the id decides whether a reference exists; a missing start or end reads as 0 from
    // doubleProperty.
    const QVariant id = format.property(idKey);
    if (!id.isValid())
        return std::nullopt;
    return TransRef{id.toInt(), format.doubleProperty(startKey), format.doubleProperty(endKey)};
}

void setRef(QTextCharFormat &format, const TransRef &ref, int idKey, int startKey, int endKey)
{
    format.setProperty(idKey, ref.id);
    format.setProperty(startKey, ref.start);
    format.setProperty(endKey, ref.end);
}

QTextCharFormat sized(const EditorTextStyle &style, int pixelSize)
{
    QTextCharFormat format;
    QFont font = style.font;
    font.setPixelSize(pixelSize);
    // The weight is forced to Normal on both the font and the format, so a bold face passed in
    // does not carry its weight into the text.
    font.setWeight(QFont::Normal);
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    // setFont with "specified only" skips the size when the face had none.
    format.setProperty(QTextFormat::FontPixelSize, pixelSize);
    format.setFontWeight(QFont::Normal);
    return format;
}

} // namespace

std::optional<TransRef> sentenceRef(const QTextFormat &format)
{
    return refOf(format, plTrans, plTransStart, plTransEnd);
}

std::optional<TransRef> translatedWordRef(const QTextFormat &format)
{
    return refOf(format, plTransWord, plTransWordStart, plTransWordEnd);
}

void setSentenceRef(QTextCharFormat &format, const TransRef &ref)
{
    setRef(format, ref, plTrans, plTransStart, plTransEnd);
}

void setTranslatedWordRef(QTextCharFormat &format, const TransRef &ref)
{
    setRef(format, ref, plTransWord, plTransWordStart, plTransWordEnd);
}

int EditorTextStyle::basePixelSize() const
{
    // This covers NaN, infinity and the 0 that a missing setting reads as. For example, 15.5
    // rounds to 16, and 0.3 rounds to 0, which is then raised to 1.
    if (!std::isfinite(fontSize) || fontSize <= 0)
        return 16;
    return std::max(1, int(std::lround(fontSize)));
}

int EditorTextStyle::translationPixelSize() const
{
    // Traced: 18 * 0.8 = 14.4 gives 14, and a base of 1 gives 0.8, which rounds to 1. The max
    // keeps the result at 1 or more.
    return std::max(1, int(std::round(basePixelSize() * 0.8)));
}

EditorTextOptions EditorTextOptions::fromSettings(const Settings &settings)
{
    EditorTextOptions options;
    options.style.fontSize = settings.editorFontSize();
    options.showTranslation = settings.showTranslation();
    return options;
}

namespace EditorFormats {

QTextCharFormat base(const EditorTextStyle &style)
{
    QTextCharFormat format = sized(style, style.basePixelSize());
    if (style.text.isValid())
        format.setForeground(style.text);
    return format;
}

QTextBlockFormat block()
{
    QTextBlockFormat format;
    format.setLineHeight(145, QTextBlockFormat::ProportionalHeight);
    format.setBottomMargin(20);
    return format;
}

QTextBlockFormat paragraph(const QString &speakerId, const QUuid &paragraphId)
{
    QTextBlockFormat format = block();
    format.setProperty(plSpeaker, speakerId);
    // The id is stored as text, without braces.
    format.setProperty(plPara, paragraphId.toString(QUuid::WithoutBraces));
    return format;
}

QTextCharFormat translation(const EditorTextStyle &style)
{
    QTextCharFormat format = sized(style, style.translationPixelSize());
    if (style.translation.isValid())
        format.setForeground(style.translation);
    format.setProperty(plTransLine, true);
    return format;
}

void addHighlight(QTextCharFormat &format, const EditorTextStyle &style)
{
    format.setProperty(plHL, true);
    if (style.highlight.isValid())
        format.setBackground(style.highlight);
}

void addUncertain(QTextCharFormat &format, const EditorTextStyle &style)
{
    format.setProperty(plUncertain, true);
    format.setUnderlineStyle(QTextCharFormat::DotLine);
    if (style.uncertain.isValid())
        format.setUnderlineColor(style.uncertain);
}

QTextCharFormat typing(const QTextCharFormat &proposed, const EditorTextStyle &style)
{
    QTextCharFormat format = proposed;
    const bool fromTranslation = proposed.hasProperty(plTransLine) || proposed.hasProperty(plTrans)
                                 || proposed.hasProperty(plTransWord);
    // Any one of the three translation keys replaces the whole proposed format with the base one.
    // Its times, highlight and other properties are then dropped along with the look.
    if (fromTranslation) {
        // The look is the base one.
        format = base(style);
    }
    const QColor underline = format.underlineColor();
    // A mark is either the plUncertain property or an underline whose colour equals the style's
    // uncertain colour. This second check applies only when both colours are valid.
    const bool uncertainMark = format.hasProperty(plUncertain)
                               || (style.uncertain.isValid() && underline.isValid() && underline == style.uncertain);
    // The property is always removed. The underline style, flag and colour are removed only when
    // there is a mark, so an underline in another colour without the property stays.
    format.clearProperty(plUncertain);
    if (uncertainMark) {
        format.clearProperty(QTextFormat::TextUnderlineStyle);
        format.clearProperty(QTextFormat::FontUnderline);
        format.clearProperty(QTextFormat::TextUnderlineColor);
    }
    return format;
}

} // namespace EditorFormats
