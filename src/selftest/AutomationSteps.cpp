#include "selftest/AutomationSteps.h"

namespace SnapshotAutomation {
void search(const QString &) {}
QCoro::Task<void> translate(QString) { co_return; }
QCoro::Task<void> selectPassage(bool) { co_return; }
QCoro::Task<void> openSheet(QString) { co_return; }
} // namespace SnapshotAutomation
