#include "selftest/SelfTestSteps.h"

#include "model/Errors.h"

namespace SelfTest {
void exportDocuments(const Project &, const MediaItem &, const QString &)
{
    throw ToolError(QStringLiteral("document export is not built"));
}
QCoro::Task<void> exportClips(MediaItem, QString, double, double, QString)
{
    throw ToolError(QStringLiteral("clip export is not built"));
    co_return;
}
QString describeEngines()
{
    return QStringLiteral("engines: unknown");
}
QCoro::Task<void> v03Checks(QUuid, QUuid)
{
    throw ToolError(QStringLiteral("second series is not built"));
    co_return;
}
} // namespace SelfTest
