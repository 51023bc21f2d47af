/*
 * Checks EditorText's view of a loaded document: its plain text, runs of equal attribute values,
 * paragraph ranges with and without their break, and lookups past the end. The second test changes
 * a speaker, then adds and removes a highlight through EditorText's static helpers. It then reads
 * the transcript back to see those changes come through.
 */
#include "EditorTextFixtures.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace fixture;

TEST(EditorText, AttributeRunsFollowValuesNotFormats)
{
    QTextDocument document;
    load(document,
         transcript({paragraph("S1", {word("a", 0, 1), word("b", 1, 2, true)}), paragraph("S2", {word("c", 2, 3)})}),
         false);
    const EditorText text(document);
    // The text is two words and a space, a paragraph separator, then c: five characters in all.
    ASSERT_EQ(text.text(), QStringLiteral("a b") + QChar(QChar::ParagraphSeparator) + QStringLiteral("c"));
    // Words and spaces differ in format but share the look: one run of it.
    const auto sizes = text.attributeRuns(QTextFormat::FontPixelSize, {0, text.length()});
    ASSERT_EQ(sizes.size(), 1);
    EXPECT_EQ(sizes[0].range, (TextRange{0, 5}));
    // Positions 1 and 2 are the space and b. The space carries no start and b carries 1.0, so the
    // values differ and give two runs.
    const auto starts = text.attributeRuns(plStart, {1, 2});
    ASSERT_EQ(starts.size(), 2);
    EXPECT_FALSE(starts[0].value.isValid()); // the space
    EXPECT_EQ(starts[1].value.toDouble(), 1.0);
    ASSERT_EQ(text.paragraphs().size(), 2);
    // content stops before the separator and enclosing takes it in. The last paragraph has no
    // separator to take, so its range is just c.
    EXPECT_EQ(text.paragraphs()[0].content, (TextRange{0, 3}));
    EXPECT_EQ(text.paragraphs()[0].enclosing, (TextRange{0, 4}));
    EXPECT_EQ(text.paragraphs()[1].enclosing, (TextRange{4, 1}));
    EXPECT_FALSE(text.attribute(plStart, 99).isValid());
}

// The editor's own attribute changes (a highlight, a paragraph's speaker)
// are read back like everything else.
TEST(EditorText, AttributeChangesAreReadBack)
{
    QTextDocument document;
    const Transcript stored =
        transcript({paragraph("S1", {word("a", 0, 1), word("b", 1, 2, true)}), paragraph("S1", {word("c", 2, 3)})});
    load(document, stored, false);
    QTextBlockFormat speaker;
    speaker.setProperty(plSpeaker, QStringLiteral("S2"));
    QTextCursor(document.lastBlock()).mergeBlockFormat(speaker);
    QTextCharFormat highlight;
    EditorFormats::addHighlight(highlight, style());
    // Positions 0 and 1 are a and the space. b at position 2 then loses both the highlight
    // property and its background.
    EditorText::mergeAttributes(document, {0, 2}, highlight);
    EditorText::removeAttributes(document, {2, 1}, {plHL, QTextFormat::BackgroundBrush});

    const Transcript after = readBack(document, stored).transcript;
    EXPECT_TRUE(after.paragraphs[0].words[0].highlighted);
    EXPECT_FALSE(after.paragraphs[0].words[1].highlighted);
    EXPECT_EQ(after.paragraphs[0].words[1].start, 1.0);
    EXPECT_EQ(after.paragraphs[1].speakerID, QStringLiteral("S2"));
    EXPECT_FALSE(EditorText(document).formatAt(2).hasProperty(QTextFormat::BackgroundBrush));
}
