#include "translation/ApertiumEngine.h"

#include "base/L.h"
#include "base/SafeWrite.h"
#include "base/TempFolder.h"
#include "model/Errors.h"
#include "pipeline/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

TranslationError notPrepared(const QString &reason)
{
    return TranslationError([reason] {
        return L::tr(QStringLiteral("Impossible de préparer le texte à traduire : %1"),
                     QStringLiteral("Can't prepare the text to translate: %1"))
            .arg(reason);
    });
}

// Checked to its end: a file cut by a full disk would be translated as
// fewer sentences, or none, and the missing ones answered as nothing.
void writeText(const QString &path, const QByteArray &bytes)
{
    if (const QString failure = SafeWrite::writeFile(path, bytes); !failure.isEmpty())
        throw notPrepared(failure);
}

TranslationError unavailable(const TranslationAvailability &plan)
{
    if (plan.status == TranslationAvailability::Status::ToInstall) {
        const QString packages = plan.packages.join(QStringLiteral(", "));
        return TranslationError([packages] {
            return L::tr(QStringLiteral("Cette paire de langues n'est pas installée : installez %1."),
                         QStringLiteral("This language pair is not installed: install %1."))
                .arg(packages);
        });
    }
    return TranslationError([] {
        return L::tr(QStringLiteral("Cette paire de langues n'est pas prise en charge"),
                     QStringLiteral("This language pair isn't supported"));
    });
}

} // namespace

ApertiumEngine::Options ApertiumEngine::Options::standard()
{
    return {Tools::find(QStringLiteral("apertium"), QStringLiteral("bin/apertium")),
            QStringLiteral("/usr/share/apertium")};
}

ApertiumEngine &ApertiumEngine::shared()
{
    // Never destroyed: a run may still be under way when the process ends.
    static auto *engine = new ApertiumEngine;
    return *engine;
}

ApertiumEngine::ApertiumEngine(Options options) : m_options(std::move(options)) {}

ApertiumEngine::~ApertiumEngine()
{
    cancel();
}

QString ApertiumEngine::lineFor(const QString &text)
{
    QString line;
    line.reserve(text.size());
    const QList<uint> units = text.toUcs4();
    char32_t last = 0; // the last character kept
    for (qsizetype k = 0; k < units.size(); ++k) {
        const char32_t u = units.at(k);
        if (const qsizetype end = flagTagsEnd(units, k, last); end > k) {
            // The tags that name a subdivision's flag ("🏴" + "gbsct" + end
            // tag is Scotland's) are part of the picture: they stay whole.
            for (; k < end; ++k)
                line += QStringView(QChar::fromUcs4(units.at(k)));
            --k;
            last = 0xE007F;
        } else if (breaksLine(u)) {
            line += u' ';
            last = u' ';
        } else if (u == 0x200D ? joinsEmoji(last, k + 1 < units.size() ? units.at(k + 1) : 0) : !printsNothing(u)) {
            line += QStringView(QChar::fromUcs4(u));
            last = u;
        }
    }
    line = line.trimmed();
    // Apertium's analysers read a word and the full stop after it as an
    // abbreviation where they know one ("no." as "núm."). A sentence's last
    // full stop that plainly ends it goes apart, and comes back in joined();
    // any other is left to Apertium, which knows "e.g.", "U.S." or "Mme.".
    const qsizetype stop = finalStop(line);
    if (stop > 0 && plainEnd(line, stop))
        line.insert(stop, u' ');
    return line;
}

bool ApertiumEngine::breaksLine(char32_t u)
{
    // A zero-width space is where a word ends ("Zero\u200bwidth" is two
    // words): it reads as a space.
    return u == 0x200B || (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x1F) || u == 0x85 || u == 0x2028 || u == 0x2029
        || u == 0;
}

bool ApertiumEngine::printsNothing(char32_t u)
{
    // A non-character (U+FFFF…) stops Apertium's reader, and a sentence made
    // only of a soft hyphen comes back as nothing: either shifts every
    // sentence after it. Format characters (soft hyphen, zero-width and
    // direction marks) and controls change no word's meaning: they go, the
    // sentence stays.
    if (QChar::isNonCharacter(u))
        return true;
    const QChar::Category category = QChar::category(u);
    return category == QChar::Other_Format || category == QChar::Other_Control;
}

bool ApertiumEngine::isPicture(char32_t u)
{
    // Symbols of every kind ("🙂‍↔️" joins an arrow), and the emoji blocks'
    // code points newer than Qt's tables.
    switch (QChar::category(u)) {
    case QChar::Symbol_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Modifier:
        return true;
    case QChar::Other_NotAssigned:
        return u >= 0x1F000 && u <= 0x1FAFF;
    default:
        return false;
    }
}

qsizetype ApertiumEngine::flagTagsEnd(const QList<uint> &units, qsizetype at, char32_t before)
{
    // Tag letters (U+E0020–U+E007E) right after a picture, closed by the
    // cancel tag U+E007F. Anywhere else tags print nothing, and go.
    const auto isTag = [](char32_t u) { return u >= 0xE0020 && u <= 0xE007E; };
    if (!isPicture(before) || at >= units.size() || !isTag(units.at(at)))
        return at;
    qsizetype end = at;
    while (end < units.size() && isTag(units.at(end)))
        ++end;
    if (end == units.size() || units.at(end) != 0xE007F)
        return at;
    return end + 1;
}

bool ApertiumEngine::joinsEmoji(char32_t before, char32_t after)
{
    // A zero-width joiner makes one picture of two ("👨‍👩‍👧", "🏳️‍🌈"):
    // the one before it may carry a variation selector or a skin tone. Between
    // letters it only hides a word from Apertium, and goes.
    const bool selector = (before >= 0xFE00 && before <= 0xFE0F) || (before >= 0xE0100 && before <= 0xE01EF);
    return (isPicture(before) || selector) && isPicture(after);
}

bool ApertiumEngine::plainEnd(const QString &line, qsizetype stop)
{
    qsizetype from = stop;
    while (from > 0 && !line.at(from - 1).isSpace())
        --from;
    const QStringView word = QStringView(line).mid(from, stop - from);
    // "a.m.", "U.S.", "e.g.": a word with a full stop inside is an
    // abbreviation; "2024." or "…" ends in no letter to be misread.
    if (!line.at(stop - 1).isLetter() || word.contains(u'.'))
        return false;
    const auto letter = std::find_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
    if (letter == word.end() || !(letter->isUpper() || letter->isTitleCase()))
        return true;
    // A capital inside a sentence ("at No.", "avec Mme.") marks a name or
    // an abbreviation; at a sentence's start ("No.", "Is it true? No.") the
    // word is plain.
    for (qsizetype at = from - 1; at >= 0; --at) {
        const QChar c = line.at(at);
        if (c == u'.' || c == u'?' || c == u'!' || c == u'\u2026')
            return true;
        if (!c.isSpace() && !c.isPunct())
            return false;
    }
    return true;
}

qsizetype ApertiumEngine::finalStop(const QString &line)
{
    static const QString closers = QStringLiteral("\u00BB\"')\u201D\u2019");
    qsizetype at = line.size() - 1;
    while (at >= 0 && (closers.contains(line.at(at)) || line.at(at) == u' '))
        --at;
    if (at < 0 || line.at(at) != u'.' || (at > 0 && line.at(at - 1) == u'.'))
        return -1;
    return at;
}

QString ApertiumEngine::joined(const QString &sent, const QString &translated)
{
    const qsizetype sentStop = finalStop(sent);
    if (sentStop < 1 || sent.at(sentStop - 1) != u' ')
        return translated;
    qsizetype stop = finalStop(translated);
    if (stop < 1)
        return translated;
    qsizetype from = stop;
    while (from > 0 && translated.at(from - 1).isSpace())
        --from;
    return translated.left(from) + translated.mid(stop);
}

QStringList ApertiumEngine::blocks(const QString &output)
{
    QStringList result;
    QStringList current;
    const QStringList lines = output.split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            if (!current.isEmpty())
                result.append(current.join(u' '));
            current.clear();
        } else {
            current.append(line);
        }
    }
    if (!current.isEmpty())
        result.append(current.join(u' '));
    return result;
}

QSet<QString> ApertiumEngine::installedPackages() const
{
    QSet<QString> installed;
    for (const ApertiumRoutes::Package &package : ApertiumRoutes::packages())
        if (QFileInfo(QDir(m_options.dataDir).filePath(package.name)).isDir())
            installed.insert(package.name);
    return installed;
}

QCoro::Task<QStringList> ApertiumEngine::installedModes()
{
    const QFileInfo program(m_options.program);
    if (!program.isAbsolute() || !program.isExecutable())
        co_return QStringList{};
    ToolProcess process;
    const QStringList args{QStringLiteral("-l")};
    try {
        const ToolOutput output = co_await process.run(m_options.program, args);
        co_return ApertiumRoutes::parseModeList(QString::fromUtf8(output.out));
    } catch (const ToolError &) {
        co_return QStringList{};
    }
}

QCoro::Task<QStringList> ApertiumEngine::languages()
{
    const QStringList modes = co_await installedModes();
    co_return ApertiumRoutes::targetLanguages(modes);
}

QCoro::Task<TranslationAvailability> ApertiumEngine::availability(QString source, QString target)
{
    // Read before the wait: the engine may be gone when it ends.
    const QSet<QString> packages = installedPackages();
    const QStringList modes = co_await installedModes();
    co_return ApertiumRoutes::plan(source, target, modes, packages);
}

void ApertiumEngine::cancel()
{
    if (m_cancelled)
        *m_cancelled = true;
    if (m_process)
        m_process->cancel();
}

QCoro::Task<void> ApertiumEngine::translate(QString source, QString target, QList<TranslationRequest> requests,
                                            ResponseHandler onResponse, ActivityHandler onActivity)
{
    // Each run has its own flag: cancelling reaches this run only.
    cancel();
    auto cancelled = std::make_shared<bool>(false);
    m_cancelled = cancelled;

    const TranslationAvailability plan = co_await availability(source, target);
    if (*cancelled)
        throw CancelledError();
    if (plan.status != TranslationAvailability::Status::Installed)
        throw unavailable(plan);

    // Blank sentences are not sent: they would read as separators.
    QList<qsizetype> sent;
    QStringList lines;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const QString line = lineFor(requests.at(i).text);
        if (line.isEmpty()) {
            onResponse({requests.at(i).id, QString()});
            continue;
        }
        sent.append(i);
        lines.append(line);
    }
    if (sent.isEmpty())
        co_return;

    // The sentences lie there only while the run lasts (see TempFolder).
    TempFolder work;
    if (!work.isValid())
        throw notPrepared(work.errorString());
    // After cancel() (a newer run, or the engine's end) nothing more is
    // answered: the caller may be gone, and the programs' last output still
    // comes in.
    auto moved = [cancelled, onActivity] {
        if (onActivity && !*cancelled)
            onActivity();
    };
    Batch batch{plan.modes, work, cancelled, 0, moved};
    auto answer = [&](qsizetype k, const QString &text) {
        if (!*cancelled)
            onResponse({requests.at(sent.at(k)).id, joined(lines.at(k), text)});
    };

    // Blocks are handed on as they come; they are right as long as every
    // sentence came back as one block, which is known at the end.
    qsizetype streamed = 0;
    auto stream = [&](const QString &block) {
        if (streamed < lines.size())
            answer(streamed, block);
        ++streamed;
    };
    const QStringList all = co_await run(batch, lines, stream);
    if (all.size() == lines.size()) {
        for (qsizetype k = streamed; k < all.size(); ++k)
            answer(k, all.at(k));
        co_return;
    }
    // Apertium answers some sentences with nothing ("¡" alone): every block
    // after it moved up one. One more run, each sentence followed by a
    // number that comes back as it stands, says which sentences those are;
    // the answers replace what was streamed.
    if (const std::optional<QList<QStringList>> answers = co_await located(batch, lines)) {
        const qsizetype answered =
            std::count_if(answers->cbegin(), answers->cend(), [](const QStringList &a) { return !a.isEmpty(); });
        // The first run's blocks where they are one per answered sentence,
        // as the second run found them: each sentence as it translates
        // beside its neighbours.
        const bool firstRunHolds =
            all.size() == answered
            && std::all_of(answers->cbegin(), answers->cend(), [](const QStringList &a) { return a.size() <= 1; });
        qsizetype next = 0;
        for (qsizetype k = 0; k < lines.size(); ++k) {
            const QStringList &mine = answers->at(k);
            answer(k, mine.isEmpty() ? QString() : firstRunHolds ? all.at(next++) : mine.join(u' '));
        }
        co_return;
    }
    // Where the numbers did not come back whole, halves are run again
    // until each sentence is answered alone.
    co_await settle(batch, lines, 0, lines.size(), answer);
}

QString ApertiumEngine::markerStem(const QStringList &lines)
{
    // Longer than every run of digits the sentences hold, so that no
    // sentence holds it: a postcode or a phone number is no marker.
    qsizetype longest = 0;
    for (const QString &line : lines) {
        qsizetype run = 0;
        for (QChar c : line) {
            run = c.isDigit() ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    QString stem = QStringLiteral("9731");
    if (stem.size() <= longest)
        stem += QString(longest + 1 - stem.size(), u'0');
    return stem;
}

QString ApertiumEngine::marker(const QString &stem, qsizetype k)
{
    return stem + QString::number(k).rightJustified(6, u'0');
}

QCoro::Task<std::optional<QList<QStringList>>> ApertiumEngine::located(Batch &batch, const QStringList &lines)
{
    const QString stem = markerStem(lines);
    QStringList marked;
    for (qsizetype k = 0; k < lines.size(); ++k)
        marked << lines.at(k) << marker(stem, k);
    const QStringList out = co_await run(batch, marked, {});
    QList<QStringList> answers;
    QStringList current;
    for (const QString &block : out) {
        if (block == marker(stem, answers.size())) {
            answers.append(current);
            current.clear();
        } else if (block.contains(stem) || answers.size() == lines.size()) {
            co_return std::nullopt; // a number out of place, or text after the last
        } else {
            current.append(block);
        }
    }
    if (answers.size() != lines.size())
        co_return std::nullopt;
    co_return answers;
}

QCoro::Task<QStringList> ApertiumEngine::run(Batch &batch, const QStringList &lines,
                                             const std::function<void(const QString &)> &onBlock)
{
    const qsizetype runIndex = batch.runs++;
    QString input = batch.work.filePath(QStringLiteral("run%1-step0.txt").arg(runIndex));
    writeText(input, (lines.join(QStringLiteral("\n\n")) + u'\n').toUtf8());

    QStringList current;
    for (qsizetype step = 0; step < batch.modes.size(); ++step) {
        const bool last = step == batch.modes.size() - 1;
        auto process = std::make_unique<ToolProcess>();
        m_process = process.get();
        LineCallback onLine = [&batch](const QString &) { batch.moved(); };
        if (last && onBlock) {
            onLine = [&](const QString &raw) {
                batch.moved();
                const QString line = raw.trimmed();
                if (!line.isEmpty()) {
                    current.append(line);
                } else if (!current.isEmpty()) {
                    onBlock(current.join(u' '));
                    current.clear();
                }
            };
        }
        const QStringList args{QStringLiteral("-u"), batch.modes.at(step), input};
        const ToolOutput output = co_await process->run(m_options.program, args, onLine);
        if (*batch.cancelled)
            throw CancelledError();
        batch.moved();
        if (last)
            // The whole output decides (a last line without its line break
            // never reached the callback).
            co_return blocks(QString::fromUtf8(output.out));
        input = batch.work.filePath(QStringLiteral("run%1-step%2.txt").arg(runIndex).arg(step + 1));
        writeText(input, output.out);
    }
    co_return QStringList{};
}

QCoro::Task<void> ApertiumEngine::settle(Batch &batch, const QStringList &lines, qsizetype first, qsizetype count,
                                         const std::function<void(qsizetype, const QString &)> &answer)
{
    const QStringList part = lines.mid(first, count);
    const QStringList all = co_await run(batch, part, {});
    if (all.size() == count) {
        for (qsizetype k = 0; k < count; ++k)
            answer(first + k, all.at(k));
        co_return;
    }
    if (count == 1) {
        // Alone, a sentence that gives nothing translates as nothing.
        answer(first, all.join(u' '));
        co_return;
    }
    const qsizetype half = count / 2;
    co_await settle(batch, lines, first, half, answer);
    co_await settle(batch, lines, first + half, count - half, answer);
}
