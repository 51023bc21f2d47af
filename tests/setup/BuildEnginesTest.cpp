#include "RealEngines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kScript = QStringLiteral(PALOMET_SOURCE_DIR "/scripts/build-engines");

struct Ran {
    int status = -1;
    QString out;
    QString err;
};

Ran runScript(const QString &script, const QHash<QString, QString> &env)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("PALOMET_WHISPER_SOURCE"));
    e.remove(QStringLiteral("PALOMET_ENGINES_DIR"));
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        e.insert(it.key(), it.value());
    p.setProcessEnvironment(e);
    p.start(script, {});
    p.waitForFinished(-1);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The given archive with one byte changed (or, on a machine without it, any
// file: what matters is that its checksum is not the pinned one).
void writeCorrupted(const QString &path)
{
    QByteArray bytes;
    for (const QString &candidate : {qEnvironmentVariable("PALOMET_WHISPER_SOURCE"),
                                     QStringLiteral(PALOMET_SOURCE_DIR "/../shared/engines/whisper.cpp-1.9.3.tar.gz")}) {
        QFile f(candidate);
        if (QFileInfo(candidate).isFile() && f.open(QIODevice::ReadOnly)) {
            bytes = f.readAll();
            break;
        }
    }
    if (bytes.isEmpty())
        bytes = QByteArray(4096, 'x');
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

TEST(BuildEngines, ACorruptedArchiveIsRefusedAndSetUpGoesOnWithTheStandIns)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("whisper.cpp-1.9.3.tar.gz"));
    writeCorrupted(archive);
    const QString out = dir.filePath(QStringLiteral("engines"));
    const Ran ran = runScript(kScript, {{QStringLiteral("PALOMET_WHISPER_SOURCE"), archive},
                                        {QStringLiteral("PALOMET_ENGINES_DIR"), out}});
    EXPECT_EQ(ran.status, 0) << ran.err.toStdString(); // set-up goes on
    EXPECT_TRUE(ran.err.contains(QLatin1String("does not match the SHA-256"))) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains(QLatin1String("stand-in"))) << ran.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("bin"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("work"))));
}

TEST(BuildEngines, TheArchiveBesideTheCheckoutIsCheckedToo)
{
    // A checkout with ../shared/engines beside it, and no upstream to clone.
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("checkout/scripts/build-engines"));
    QDir().mkpath(QFileInfo(script).absolutePath());
    ASSERT_TRUE(QFile::copy(kScript, script));
    const QString shared = dir.filePath(QStringLiteral("shared/engines/whisper.cpp-1.9.3.tar.gz"));
    writeCorrupted(shared);
    const Ran ran = runScript(script, {{QStringLiteral("PALOMET_WHISPER_UPSTREAM"), dir.filePath(QStringLiteral("none.git"))}});
    EXPECT_EQ(ran.status, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains(QLatin1String("checkout/../shared/engines/whisper.cpp-1.9.3.tar.gz does not match")))
        << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains(QLatin1String("no source"))) << ran.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("checkout/build/engines/bin"))));
}

TEST(BuildEngines, ASecondRunRebuildsNothing)
{
    if (const QString why = RealEngines::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString program = RealEngines::program(QStringLiteral("whisper-cli"));
    const QDateTime built = QFileInfo(program).lastModified();
    const Ran ran = runScript(kScript, {});
    EXPECT_EQ(ran.status, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.out.contains(QLatin1String("already built"))) << ran.out.toStdString();
    EXPECT_EQ(QFileInfo(program).lastModified(), built);
    EXPECT_FALSE(QFileInfo::exists(QDir(RealEngines::dir()).filePath(QStringLiteral("work"))));
}

} // namespace
