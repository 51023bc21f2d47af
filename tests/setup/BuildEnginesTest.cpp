/*
 * Tests the build-engines script by running it as a child process and checking its exit status,
 * its output and error text, and what it leaves in the engines folder. runScript drops
 * PALOMET_WHISPER_SOURCE and PALOMET_ENGINES_DIR from the inherited environment, then adds each
 * test's own values, so the calling shell cannot steer a run. writeCorrupted gives the script an
 * archive whose checksum cannot match. The last two tests reuse the real built engines from
 * RealEngines and skip when those are missing.
 */
#include "RealEngines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The script's path in the source tree, built at compile time by joining the PALOMET_SOURCE_DIR
// string macro with the relative path.
const QString kScript = QStringLiteral(PALOMET_SOURCE_DIR "/scripts/build-engines");

// Outcome of one script run: the exit code, or -1 when the process did not exit normally, plus its
// whole standard output and error.
struct Ran {
    int status = -1;
    QString out;
    QString err;
};

Ran runScript(const QString &script, const QHash<QString, QString> &env)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Removed so that a test passing no value for these really gets the script's defaults rather
    // than whatever the developer's shell has set.
    e.remove(QStringLiteral("PALOMET_WHISPER_SOURCE"));
    e.remove(QStringLiteral("PALOMET_ENGINES_DIR"));
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        e.insert(it.key(), it.value());
    p.setProcessEnvironment(e);
    p.start(script, {});
    // No timeout (-1), so a script that hangs also hangs the test.
    p.waitForFinished(-1);
    // A crash maps to -1, so it can never pass the tests' expectation of status 0.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The release archive, given or beside the checkout; empty when neither.
QString sourceArchive()
{
    // The environment variable wins over the archive beside the checkout; an unset variable gives
    // an empty candidate, which is skipped.
    for (const QString &candidate : {qEnvironmentVariable("PALOMET_WHISPER_SOURCE"),
                                     QStringLiteral(PALOMET_SOURCE_DIR "/../shared/engines/whisper.cpp-1.9.3.tar.gz")}) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

// The given archive with one byte changed (or, on a machine without it, any
// file: what matters is that its checksum is not the pinned one).
void writeCorrupted(const QString &path)
{
    QByteArray bytes;
    if (QFile f(sourceArchive()); f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // Covers a missing, unreadable or empty archive: 4096 filler bytes still give a middle byte to
    // flip.
    if (bytes.isEmpty())
        bytes = QByteArray(4096, 'x');
    // Flips the lowest bit of the middle byte; with the filler, byte 2048 goes from 'x' to 'y'.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    // Creates the parent folders, since callers pass paths under folders that do not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    // A failure here returns only from this helper and marks the test failed; the calling test
    // still goes on.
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
    // A refused archive must leave neither built programs nor a work folder behind.
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("bin"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("work"))));
}

TEST(BuildEngines, TheArchiveBesideTheCheckoutIsCheckedToo)
{
    // A checkout with ../shared/engines beside it, and no upstream to clone.
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("checkout/scripts/build-engines"));
    QDir().mkpath(QFileInfo(script).absolutePath());
    // Copying the script into a fake checkout makes its sibling ../shared folder resolve inside
    // the temporary folder.
    ASSERT_TRUE(QFile::copy(kScript, script));
    const QString shared = dir.filePath(QStringLiteral("shared/engines/whisper.cpp-1.9.3.tar.gz"));
    writeCorrupted(shared);
    // Points the upstream at a repository that does not exist, so the script cannot fall back to
    // cloning and must report having no source.
    const Ran ran = runScript(script, {{QStringLiteral("PALOMET_WHISPER_UPSTREAM"), dir.filePath(QStringLiteral("none.git"))}});
    EXPECT_EQ(ran.status, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains(QLatin1String("checkout/../shared/engines/whisper.cpp-1.9.3.tar.gz does not match")))
        << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains(QLatin1String("no source"))) << ran.err.toStdString();
    // Without PALOMET_ENGINES_DIR the output lands under the checkout's build/engines.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("checkout/build/engines/bin"))));
}

TEST(BuildEngines, ASecondRunRebuildsNothing)
{
    if (const QString why = RealEngines::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString program = RealEngines::program(QStringLiteral("whisper-cli"));
    // The program's modification time before the run; an unchanged time afterwards shows that
    // nothing was rebuilt.
    const QDateTime built = QFileInfo(program).lastModified();
    const Ran ran = runScript(kScript, {});
    EXPECT_EQ(ran.status, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.out.contains(QLatin1String("already built"))) << ran.out.toStdString();
    EXPECT_EQ(QFileInfo(program).lastModified(), built);
    EXPECT_FALSE(QFileInfo::exists(QDir(RealEngines::dir()).filePath(QStringLiteral("work"))));
}

// A folder built before the models were installed gets them at the next
// run, from the checked archive, without a rebuild.
TEST(BuildEngines, AnEarlierBuildGetsTheSileroModelWithoutARebuild)
{
    if (const QString why = RealEngines::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString archive = sourceArchive();
    if (archive.isEmpty())
        GTEST_SKIP() << "no whisper.cpp archive at hand";
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("engines"));
    // Fakes an earlier build: both programs and the stamp are copied, but there is no models
    // folder yet.
    QDir().mkpath(out + QStringLiteral("/bin"));
    for (const QString &name : {QStringLiteral("whisper-cli"), QStringLiteral("whisper-vad-speech-segments")})
        ASSERT_TRUE(QFile::copy(RealEngines::program(name), out + QStringLiteral("/bin/") + name));
    ASSERT_TRUE(QFile::copy(RealEngines::dir() + QStringLiteral("/whisper.cpp.stamp"),
                            out + QStringLiteral("/whisper.cpp.stamp")));
    const QDateTime built = QFileInfo(out + QStringLiteral("/bin/whisper-cli")).lastModified();

    const Ran ran = runScript(kScript, {{QStringLiteral("PALOMET_WHISPER_SOURCE"), archive},
                                        {QStringLiteral("PALOMET_ENGINES_DIR"), out}});
    EXPECT_EQ(ran.status, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.out.contains(QLatin1String("already built"))) << ran.out.toStdString();
    EXPECT_EQ(QFileInfo(out + QStringLiteral("/bin/whisper-cli")).lastModified(), built);
    const QString silero = out + QStringLiteral("/models/ggml-silero-v6.2.0.bin");
    // The Silero model must now exist and pass Engines::isGgml, even though the programs were left
    // untouched.
    EXPECT_TRUE(Engines::isGgml(silero)) << silero.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/test-models/for-tests-ggml-tiny.bin")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/work")));
}

} // namespace
