#include "selftest/SelfTest.h"

#include <QCoreApplication>

bool SelfTest::isRequested(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--selftest"));
    return at >= 0 && arguments.size() - at - 1 >= 2;
}

bool SelfTest::runIfRequested()
{
    // The self-test itself is not built yet: a normal launch follows.
    return false;
}
