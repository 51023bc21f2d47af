#pragma once

#include <QByteArray>
#include <QString>

// Pictures of a movie read back as ffmpeg decodes them, one byte of grey a
// pixel, for comparing what a clip shows with what it should.

// The size of the pictures the clip tests make and read back.
constexpr int kPictureWidth = 384;
constexpr int kPictureHeight = 216;

// Picture `index` of `movie`, through `filter` when one is given; empty when
// ffmpeg gives none.
QByteArray grayPicture(const QString &movie, int index = 0, const QString &filter = {});

// The mean difference between the pixels of two pictures of one size; huge
// when they cannot be compared.
double meanDifference(const QByteArray &a, const QByteArray &b);
