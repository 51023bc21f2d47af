#pragma once

#include <QList>
#include <QString>

// One entry of the about window's credits: a component the application
// uses or runs, what for, and under which licence.
struct Credit {
    QString name;
    QString use;
    QString license;
    QString url;
};

namespace Credits {
// The ten entries, built on first use in the interface language of that
// moment and kept as they are until the application quits.
const QList<Credit> &list();
// Built anew in the current interface language (what list() holds).
QList<Credit> build();
// The note under the list: FFmpeg's sources, the engines, the licence texts.
QString note();
} // namespace Credits
