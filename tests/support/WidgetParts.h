#pragma once

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// The child widget of that object name and type; a test failure when missing.
template<typename T = QWidget> T *partNamed(const QWidget &root, const char *name)
{
    T *w = root.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// A left click in the middle of the named button, as a user clicks.
inline void clickNamed(const QWidget &root, const char *name)
{
    if (auto *b = partNamed<QAbstractButton>(root, name))
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}
