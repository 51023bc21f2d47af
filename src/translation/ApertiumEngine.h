#pragma once

#include "translation/TranslationEngine.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TempFolder;

class ToolProcess;

// Translation with Apertium: installed modes from `apertium -l`, one
// `apertium -u <mode>` run per step of the route over the whole batch, one
// sentence per paragraph of text (a blank line between sentences), so each
// sentence translates as it would alone.
class ApertiumEngine : public TranslationEngine
{
public:
    struct Options {
        QString program;  // absolute path of `apertium`
        QString dataDir;  // where pair packages put their folders
        static Options standard();
    };

    static ApertiumEngine &shared();
    explicit ApertiumEngine(Options options = Options::standard());
    ~ApertiumEngine() override;

    QCoro::Task<QStringList> languages() override;
    QCoro::Task<TranslationAvailability> availability(QString source, QString target) override;
    QCoro::Task<void> translate(QString source, QString target, QList<TranslationRequest> requests,
                                ResponseHandler onResponse, ActivityHandler onActivity = {}) override;
    void cancel() override;

    // The installed modes; none when the program is missing or fails.
    QCoro::Task<QStringList> installedModes();
    // Pair packages whose data folder exists.
    QSet<QString> installedPackages() const;

    // The text sent for a sentence: on one line, never blank, without
    // characters that print nothing, its last full stop set apart from its
    // last word where it plainly ends the sentence.
    static QString lineFor(const QString &text);
    // The translation of a line made by lineFor(), its last full stop
    // joined back to the word before it.
    static QString joined(const QString &sent, const QString &translated);
    // Output blocks, split at blank lines and trimmed.
    static QStringList blocks(const QString &output);

private:
    // One translation run over the route's modes, and its working files.
    struct Batch {
        const QStringList &modes;
        TempFolder &work;
        std::shared_ptr<bool> cancelled;
        qsizetype runs;
        std::function<void()> moved; // work done, told to the caller
    };
    // Runs the route over `lines`, one sentence each; returns the last
    // step's blocks, handing each to `onBlock` (when given) as it comes.
    QCoro::Task<QStringList> run(Batch &batch, const QStringList &lines,
                                 const std::function<void(const QString &)> &onBlock);
    // The blocks that answer each of `lines`, from one run in which every
    // sentence is followed by its marker; none when the markers do not all
    // come back, in order and alone.
    QCoro::Task<std::optional<QList<QStringList>>> located(Batch &batch, const QStringList &lines);
    // The number that follows sentence `k` in that run: `stem` (which no
    // sentence holds, from markerStem()) and k.
    static QString marker(const QString &stem, qsizetype k);
    static QString markerStem(const QStringList &lines);
    // Answers lines [first, first + count) from runs of halves, until the
    // blocks of a run match its sentences.
    QCoro::Task<void> settle(Batch &batch, const QStringList &lines, qsizetype first, qsizetype count,
                             const std::function<void(qsizetype, const QString &)> &answer);

    // Index of the full stop that ends a line (before any closing marks),
    // or -1.
    static qsizetype finalStop(const QString &line);
    static bool breaksLine(char32_t u);
    static bool printsNothing(char32_t u);
    // Whether a zero-width joiner between these two characters joins
    // emoji into one, and so stays.
    static bool joinsEmoji(char32_t before, char32_t after);
    // Whether a character is drawn as a symbol or an emoji.
    static bool isPicture(char32_t u);
    // The end of the tags of a subdivision flag that begin at `at`, after
    // the kept character `before`; `at` when none begin there.
    static qsizetype flagTagsEnd(const QList<uint> &units, qsizetype at, char32_t before);
    // Whether the full stop at `stop` ends the sentence rather than an
    // abbreviation or a name.
    static bool plainEnd(const QString &line, qsizetype stop);

    Options m_options;
    QPointer<ToolProcess> m_process;
    std::shared_ptr<bool> m_cancelled; // the flag of the run under way
};
