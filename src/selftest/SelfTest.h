#pragma once

#include <QStringList>

// The headless end-to-end self-test ("--selftest <media> <work folder>").
namespace SelfTest {
// True when the arguments ask for it: the switch and two more arguments.
bool isRequested(const QStringList &arguments);
// Starts the self-test when asked and returns true; false otherwise.
bool runIfRequested();
} // namespace SelfTest
