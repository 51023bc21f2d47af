#pragma once

#include <QKeySequence>
#include <QString>

// Keys named as the menus show them. A menu names its keys with Qt's own
// words, in French from Qt's French catalogue, the one the application
// installs for Qt's texts; here either language can be asked for, whatever
// language is installed at the moment (the bilingual manual needs both).
namespace KeyNames {

QString text(const QKeySequence &keys, bool french);

} // namespace KeyNames
