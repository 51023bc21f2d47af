/*
 * Checks when ToastCenter clears its message. show sets a deadline 2200 ms ahead, and a later show
 * or a bump moves it. setMessage alone sets none, and clearing happens when at calls clearIfDue
 * past the deadline.
 */
#include "base/ToastCenter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A toast centre on a clock the test moves by hand.
struct ToastFixture : ::testing::Test
{
    qint64 now = 0;
    ToastCenter center{[this] { return now; }};

    // Moving the clock does nothing by itself, so at also asks the centre to clear if its deadline
    // has passed.
    void at(qint64 ms)
    {
        now = ms;
        center.clearIfDue();
    }
};

} // namespace

TEST_F(ToastFixture, TwoToastsOneSecondApartClearAtThreePointTwo)
{
    QSignalSpy changed(&center, &ToastCenter::changed);
    center.show(QStringLiteral("first"));
    // Shown at 0 ms, the deadline is 2200; the second show at 1000 replaces the text and moves it
    // to 3200.
    EXPECT_EQ(center.clearAt(), 2200);
    now = 1000;
    center.show(QStringLiteral("second"));
    EXPECT_EQ(center.message(), QStringLiteral("second")); // replaced at once
    EXPECT_EQ(center.clearAt(), 3200);
    EXPECT_EQ(changed.count(), 2);
    // At 2200 only the replaced deadline has passed. At 3199 one millisecond is left, and at 3200
    // message and deadline both go, with a third changed.
    at(2200); // when the first would have gone
    EXPECT_EQ(center.message(), QStringLiteral("second"));
    at(3199);
    EXPECT_EQ(center.message(), QStringLiteral("second"));
    at(3200);
    EXPECT_FALSE(center.message().has_value());
    EXPECT_FALSE(center.clearAt().has_value());
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(ToastFixture, MessageWithoutBumpStaysUntilALaterBump)
{
    center.setMessage(QStringLiteral("kept"));
    // setMessage sets text with no deadline, so it is still shown at 100000 ms until a bump starts
    // one.
    EXPECT_FALSE(center.clearAt().has_value());
    at(100000);
    EXPECT_EQ(center.message(), QStringLiteral("kept"));
    center.bump();
    at(100000 + ToastCenter::clearDelayMs);
    EXPECT_FALSE(center.message().has_value());
}

TEST_F(ToastFixture, BumpWithoutMessageIsHarmless)
{
    QSignalSpy changed(&center, &ToastCenter::changed);
    // With no message a bump emits nothing, and later clears nothing.
    center.bump();
    at(5000);
    EXPECT_FALSE(center.message().has_value());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ToastFixture, BumpKeepsTheCurrentTextLonger)
{
    center.show(QStringLiteral("saved"));
    now = 2000;
    // Bumped at 2000, the deadline moves from 2200 to 4200.
    center.bump();
    at(2200);
    EXPECT_EQ(center.message(), QStringLiteral("saved"));
    at(4200);
    EXPECT_FALSE(center.message().has_value());
}
