// The sentences on their way to Apertium lie in a working folder of the
// system's temporary folder only while their run lasts: it goes when the run
// ends however it ends, when the application quits with the run under way,
// and, left by a killed process, at the next start; never while another
// process holds it.

#include "Await.h"
#include "LanguageGuard.h"
#include "WaitFor.h"
#include "base/TempFolder.h"
#include "model/Errors.h"
#include "translation/ApertiumEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The system's temporary folder is `folder` while it lives.
class TemporaryFolderIs
{
public:
    explicit TemporaryFolderIs(const QString &folder) : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(folder)); }
    ~TemporaryFolderIs()
    {
        if (m_old.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }

private:
    QByteArray m_old;
};

QStringList workFolders(const QString &in)
{
    return QDir(in).entryList({TempFolder::prefix() + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// `apertium` that lists one pair and answers as `how` says: "echo" copies
// its input, "fail" exits 2, "stuck" tells its number and waits.
QString program(const QString &dir, const char *how)
{
    const QString path = QDir(dir).filePath(QStringLiteral("apertium"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArrayLiteral("#!/bin/sh\n"
                                 "if [ \"$1\" = -l ]; then printf '  eng-spa\\n'; exit 0; fi\n"
                                 "case \"") + how + QByteArrayLiteral("\" in\n"
                                 "  echo) cat \"$3\" ;;\n"
                                 "  fail) exit 2 ;;\n"
                                 "  stuck) echo $$ > \"$0.pid\"; exec sleep 600 ;;\n"
                                 "esac\n"));
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

const QList<TranslationRequest> kRequests{{QStringLiteral("0:0"), QStringLiteral("one")}};

} // namespace

TEST(WorkFolder, GoesWhenTheRunEndsWhateverTheEnd)
{
    QTemporaryDir dir;
    const TemporaryFolderIs tmp(dir.path());
    for (const char *how : {"echo", "fail"}) {
        SCOPED_TRACE(how);
        QTemporaryDir bin;
        ApertiumEngine engine({program(bin.path(), how), bin.path()});
        const auto outcome = await(engine.translate(QStringLiteral("en"), QStringLiteral("es"), kRequests,
                                                    [](const TranslationResponse &) {}));
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(workFolders(dir.path()), QStringList{});
    }
}

TEST(WorkFolder, GoesAtQuitWithTheRunUnderWay)
{
    QTemporaryDir dir;
    const TemporaryFolderIs tmp(dir.path());
    QTemporaryDir bin;
    const QString stuck = program(bin.path(), "stuck");
    ApertiumEngine engine({stuck, bin.path()});
    auto pending = engine.translate(QStringLiteral("en"), QStringLiteral("es"), kRequests, [](const TranslationResponse &) {});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(stuck + QStringLiteral(".pid")); }));
    const QStringList made = workFolders(dir.path());
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(made.constFirst() + QStringLiteral("/run0-step0.txt"))));

    TempFolder::removeAll(); // what the application does once its loop ended
    EXPECT_EQ(workFolders(dir.path()), QStringList{});
    engine.cancel();
    const auto outcome = await(std::move(pending));
    EXPECT_THROW(valueOf(outcome), CancelledError);
}

// At start: a folder no process holds goes with what it holds; a held one,
// a folder of another name and what a link in its place or inside it points
// to stay.
TEST(WorkFolder, TheNextStartRemovesOnlyFoldersNoOneHolds)
{
    QTemporaryDir dir;
    const QDir tmp(dir.path());
    const QString left = TempFolder::prefix() + QStringLiteral("Ab12Cd");
    ASSERT_TRUE(tmp.mkpath(left + QStringLiteral("/inner")));
    QFile sentences(tmp.filePath(left + QStringLiteral("/run0-step0.txt")));
    ASSERT_TRUE(sentences.open(QIODevice::WriteOnly));
    sentences.close();
    TempFolder held(dir.path());
    ASSERT_TRUE(held.isValid()) << held.errorString().toStdString();
    ASSERT_TRUE(tmp.mkpath(QStringLiteral("Palomet-Xy34Zw")));
    QTemporaryDir elsewhere;
    const QString linked = TempFolder::prefix() + QStringLiteral("Link01");
    ASSERT_TRUE(QFile::link(elsewhere.path(), tmp.filePath(linked)));
    QFile kept(QDir(elsewhere.path()).filePath(QStringLiteral("kept.txt")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    // A link inside a leftover goes as a link: what it points to stays.
    ASSERT_TRUE(QFile::link(elsewhere.path(), tmp.filePath(left + QStringLiteral("/inner/to-elsewhere"))));

    EXPECT_EQ(TempFolder::removeLeftovers(dir.path()), 1);
    QStringList remaining = tmp.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    remaining.sort();
    QStringList expected{QFileInfo(held.path()).fileName(), QStringLiteral("Palomet-Xy34Zw"), linked};
    expected.sort();
    EXPECT_EQ(remaining, expected);
    EXPECT_TRUE(kept.exists());

    held.remove();
    EXPECT_FALSE(QFileInfo::exists(held.path()));
}

namespace {

// In a process of its own, where no file can grow (a disk that is full):
// 0 when the run fails and says so in the interface language, with no
// sentence answered as if it translated to nothing.
int fullDiskRun(const char *language, const QString &cause)
{
    QTemporaryDir dir;
    const TemporaryFolderIs tmp(dir.path());
    QTemporaryDir bin;
    ApertiumEngine engine({program(bin.path(), "echo"), bin.path()});
    const LanguageGuard guard(QString::fromLatin1(language));
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit usual {};
    ::getrlimit(RLIMIT_FSIZE, &usual);
    const struct rlimit none {0, usual.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &none);
    QStringList answered;
    const auto outcome = await(engine.translate(QStringLiteral("en"), QStringLiteral("es"), kRequests,
                                                [&](const TranslationResponse &r) { answered << r.text; }));
    ::setrlimit(RLIMIT_FSIZE, &usual);
    QString said = QStringLiteral("no error");
    try {
        valueOf(outcome);
    } catch (const TranslationError &e) {
        said = e.said();
    }
    std::fprintf(stderr, "said: %s; answered: %s\n", qPrintable(said), qPrintable(answered.join(u'|')));
    return said == cause && answered.isEmpty() ? 0 : 1;
}

} // namespace

// The sentences cannot be written for Apertium (the temporary folder's disk
// is full): the translation fails with the cause, it does not come back
// empty.
TEST(WorkFolderDeathTest, ADiskThatTakesNoSentenceFailsTheRunWithItsCause)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(::_exit(fullDiskRun("fr", QStringLiteral("Impossible de préparer le texte à traduire : disque plein"))),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(::_exit(fullDiskRun("en", QStringLiteral("Can't prepare the text to translate: disk full"))),
                ::testing::ExitedWithCode(0), "");
}
