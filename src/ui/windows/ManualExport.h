#pragma once

#include <QStringList>

// The headless export of the manual ("--export-manual <file.pdf>").
namespace ManualExport {
bool isRequested(const QStringList &arguments);
bool runIfRequested();
} // namespace ManualExport
