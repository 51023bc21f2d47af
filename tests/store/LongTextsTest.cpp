/*
 * Checks that a store loading two project folders, written as by an earlier run, shortens an
 * oversized project name and transcript word while the other project loads equal to what was
 * written. The test puts the folders on disk first, then builds the store and attaches a toast
 * center. It then reads back the shortened texts, the list of shortened projects and the single
 * toast. Attaching the toast center a second time must not post the message again.
 */
#include "StoreSupport.h"

#include "base/ToastCenter.h"

#include <QElapsedTimer>

namespace {

using LongTextsTest = StoreTest;

// Texts no interview has (a 1 MB word, a 5 MB name) are shortened as the
// project loads, the window says so once, and the rest loads unchanged.
TEST_F(LongTextsTest, AreShortenedAtLoadAndToldOnce)
{
    // 5 << 20 is 5,242,880 characters, far past what the store keeps.
    Project odd = sampleProject(QStringLiteral("N").repeated(5 << 20));
    odd.media << sampleMedia(MediaStatus::Ready, true);
    // Only the second word of the first paragraph is oversized (1 << 20 = 1,048,576 characters),
    // so word 0 must come back untouched.
    odd.media[0].transcript->paragraphs[0].words[1].text = QStringLiteral("w").repeated(1 << 20);
    placeProject(standardFolder(odd.id), odd);
    Project plain = sampleProject(QStringLiteral("Ordinaire"));
    plain.media << sampleMedia(MediaStatus::Ready, true);
    placeProject(standardFolder(plain.id), plain);

    ToastCenter toasts;
    auto store = makeStore();
    store->setToastCenter(&toasts);
    ASSERT_EQ(store->projects().size(), 2);
    EXPECT_EQ(*store->project(plain.id), plain);
    const Project read = *store->project(odd.id);
    // 999 kept characters plus the ellipsis U+2026 make 1000, the same length the word is cut to
    // below.
    EXPECT_EQ(read.name, QStringLiteral("N").repeated(999) + QChar(0x2026));
    const QList<Word> &words = read.media[0].transcript->paragraphs[0].words;
    EXPECT_EQ(words[1].text.size(), 1000);
    EXPECT_TRUE(words[1].text.endsWith(QChar(0x2026)));
    EXPECT_EQ(words[0], odd.media[0].transcript->paragraphs[0].words[0]);
    EXPECT_EQ(store->shortenedProjects(), QStringList{read.name});
    ASSERT_TRUE(toasts.message());
    EXPECT_TRUE(toasts.message()->contains(QStringLiteral("NNNN"))) << qPrintable(*toasts.message());
    EXPECT_LT(toasts.message()->size(), 300);
    // Clearing the toast and attaching the center again shows that the notice is posted once, not
    // on every attach.
    toasts.setMessage(std::nullopt);
    store->setToastCenter(&toasts);
    EXPECT_FALSE(toasts.message());
}

} // namespace
