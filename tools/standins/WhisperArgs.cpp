/*
 * Parses the two whisper-cli command lines with a cursor that must meet each flag at its fixed
 * place. Every Cursor call either consumes the expected flag and value, or writes a message into
 * the caller's problem string and returns false. parseWhisperArgs chains those calls, choosing the
 * language-detection form when -f directly follows the model.
 */
#include "WhisperArgs.h"

const char *const kWhisperUsage =
    "usage: whisper-cli -m MODEL -f WAV -l auto -dl\n"
    "       whisper-cli -m MODEL -l LANG -ojf -pp -np -sns -t THREADS [-nfa -dtw PRESET] -f WAV [-f WAV ...]\n"
    "(development stand-in: the arguments are taken in this order only)\n";

namespace {

// Walks the list, checking each expected flag in turn.
class Cursor
{
public:
    // Holds references, so both the list and problem must outlive the cursor.
    Cursor(const QStringList &args, QString &problem) : m_args(args), m_problem(problem) {}

    bool atEnd() const { return m_at >= m_args.size(); }
    bool peek(const char *flag) const { return !atEnd() && m_args[m_at] == QLatin1String(flag); }

    bool flag(const char *flag)
    {
        if (peek(flag)) {
            ++m_at;
            return true;
        }
        return fail(QStringLiteral("expected %1, got %2").arg(QLatin1String(flag), current()));
    }

    // An empty string after the flag is refused as a missing value.
    bool value(const char *flag, QString &out)
    {
        if (!this->flag(flag))
            return false;
        if (atEnd() || m_args[m_at].isEmpty())
            return fail(QStringLiteral("%1 needs a value").arg(QLatin1String(flag)));
        out = m_args[m_at++];
        return true;
    }

    bool fail(const QString &why)
    {
        m_problem = why;
        return false;
    }

private:
    QString current() const { return atEnd() ? QStringLiteral("the end") : m_args[m_at]; }

    const QStringList &m_args;
    QString &m_problem;
    qsizetype m_at = 0;
};

} // namespace

std::optional<WhisperArgs> parseWhisperArgs(const QStringList &args, QString &problem)
{
    WhisperArgs parsed;
    Cursor c(args, problem);
    if (!c.value("-m", parsed.model))
        return std::nullopt;

    if (c.peek("-f")) { // language detection
        QString wav, language;
        if (!c.value("-f", wav) || !c.value("-l", language) || !c.flag("-dl"))
            return std::nullopt;
        if (language != QLatin1String("auto") || !c.atEnd()) {
            c.fail(QStringLiteral("language detection takes exactly -l auto -dl"));
            return std::nullopt;
        }
        parsed.detectLanguage = true;
        parsed.language = language;
        parsed.inputs = {wav};
        return parsed;
    }

    QString threads;
    if (!c.value("-l", parsed.language) || !c.flag("-ojf") || !c.flag("-pp") || !c.flag("-np") || !c.flag("-sns")
        || !c.value("-t", threads)) {
        return std::nullopt;
    }
    bool ok = false;
    parsed.threads = threads.toInt(&ok);
    // toInt fails on anything but an integer, so both "x" and "0" are rejected here.
    if (!ok || parsed.threads < 1) {
        c.fail(QStringLiteral("invalid thread count: %1").arg(threads));
        return std::nullopt;
    }
    if (c.peek("-nfa")) {
        if (!c.flag("-nfa") || !c.value("-dtw", parsed.dtwPreset))
            return std::nullopt;
    }
    // At least one -f pair is required, and every argument left after the options must be another
    // -f pair; anything else fails inside value.
    do {
        QString wav;
        if (!c.value("-f", wav))
            return std::nullopt;
        parsed.inputs.append(wav);
    } while (!c.atEnd());
    return parsed;
}
