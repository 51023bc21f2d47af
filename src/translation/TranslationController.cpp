#include "translation/TranslationController.h"

#include "base/L.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "model/Errors.h"
#include "model/ProjectStore.h"
#include "pipeline/ToolProcess.h"
#include "translation/ApertiumEngine.h"
#include "translation/TranslationLanguages.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

bool sameWords(const QList<Word> &a, const QList<Word> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Word &x, const Word &y) {
        return x.text == y.text && x.start == y.start && x.end == y.end;
    });
}

// "3:12" -> (3, 12); anything else gives nothing.
std::optional<std::pair<int, int>> parseId(const QString &id)
{
    QList<int> numbers;
    for (const QString &piece : id.split(u':', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (ok)
            numbers.append(n);
    }
    if (numbers.size() != 2)
        return std::nullopt;
    return std::pair{numbers.at(0), numbers.at(1)};
}

// Closing marks that can only close: a sentence that begins with them
// carries the end of the one before it.
bool isCloser(QChar c)
{
    return c == u'\u00BB' || c == u'\u201D' || c == u')';
}

} // namespace

QString TranslationController::cleaned(const QString &text)
{
    // No-break spaces stay: they are part of French punctuation.
    static const QString blanks = QStringLiteral(" \t\n\r\v\f\u2028\u2029");
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (QChar c : text) {
        if (blanks.contains(c)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += u' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

void TranslationController::moveStrayClosers(QList<TranslatedSentence> &sentences)
{
    for (qsizetype k = 1; k < sentences.size(); ++k) {
        QString &text = sentences[k].text;
        qsizetype cut = 0;
        while (cut < text.size() && (isCloser(text.at(cut)) || (cut > 0 && text.at(cut) == u' ')))
            ++cut;
        // Stops at the first character that is neither (the sentence's own start).
        while (cut > 0 && text.at(cut - 1) == u' ')
            --cut;
        if (cut == 0)
            continue;
        QString &previous = sentences[k - 1].text;
        for (QChar c : text.left(cut)) {
            if (c == u' ')
                continue;
            // French spacing before a closing guillemet; none before the others.
            if (c == u'\u00BB' && !previous.isEmpty())
                previous += u' ';
            previous += c;
        }
        text = text.mid(cut).trimmed();
    }
}

TranslationController &TranslationController::shared()
{
    static auto *controller = new TranslationController(ProjectStore::shared(), Settings::shared(),
                                                        ToastCenter::shared(), ApertiumEngine::shared());
    return *controller;
}

TranslationController::TranslationController(ProjectStore &store, Settings &settings, ToastCenter &toasts,
                                             TranslationEngine &engine, QObject *parent)
    : QObject(parent), m_store(store), m_settings(settings), m_toasts(toasts), m_engine(engine)
{
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(m_stallLimit);
    connect(&m_watchdog, &QTimer::timeout, this, &TranslationController::stalled);
}

void TranslationController::setStallLimit(std::chrono::milliseconds limit)
{
    m_stallLimit = limit;
    m_watchdog.setInterval(limit);
}

TranslationController::~TranslationController()
{
    if (m_running)
        m_engine.cancel();
}

void TranslationController::setRunning(bool running)
{
    if (running)
        m_watchdog.start();
    else
        m_watchdog.stop();
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
}

void TranslationController::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

std::optional<QString> TranslationController::error() const
{
    if (!m_error)
        return std::nullopt;
    return (*m_error)();
}

void TranslationController::setError(std::optional<Saying> error)
{
    if (!m_error && !error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void TranslationController::moved()
{
    ++m_activity;
    if (m_running)
        m_watchdog.start();
}

void TranslationController::stalled()
{
    if (!m_running)
        return;
    // The run is dropped as a newer start would drop it: whatever its
    // programs still write reaches no one, and nothing of it is stored.
    ++m_serial;
    m_engine.cancel();
    const double limit = double(m_stallLimit.count()) / 1000;
    const Saying say = [limit] {
        const QString seconds =
            QLocale(L::isFrench() ? QStringLiteral("fr") : QStringLiteral("en")).toString(limit, 'g', 3);
        return L::tr(QStringLiteral("La traduction n'a pas avancé pendant %1 s : elle a été arrêtée."),
                     QStringLiteral("The translation made no progress for %1 s and was stopped."))
            .arg(seconds);
    };
    setError(say);
    m_toasts.show(say());
    setRunning(false);
}

void TranslationController::flushEditor()
{
    if (m_editor)
        m_editor->flushPendingRebuild();
}

// --- Runs --------------------------------------------------------------------

void TranslationController::start(const QUuid &project, const QUuid &media, const QString &target)
{
    const std::optional<MediaItem> item = m_store.media(project, media);
    if (!item || !item->transcript)
        return;
    // One run at a time: the one under way stops and leaves no trace.
    if (m_running)
        m_engine.cancel();
    ++m_serial;
    setError(std::nullopt);
    setProgress(0);
    setRunning(true);
    run(this, Job{project, media, target, m_serial});
}

QCoro::Task<void> TranslationController::run(QPointer<TranslationController> self, Job job)
{
    auto current = [&] { return self && self->m_serial == job.serial; };
    self->flushEditor(); // the last edits are in the store before it is read
    const std::optional<MediaItem> item = self->m_store.media(job.project, job.media);
    if (!item || !item->transcript) {
        self->setRunning(false);
        co_return;
    }
    const Transcript read = *item->transcript;

    // One request per sentence; its times travel under its id.
    QList<TranslationRequest> requests;
    QHash<QString, std::pair<double, double>> times;
    for (int i = 0; i < read.paragraphs.size(); ++i) {
        const QList<Sentence> cut = sentences(read.paragraphs.at(i));
        for (int j = 0; j < cut.size(); ++j) {
            const QString id = QStringLiteral("%1:%2").arg(i).arg(j);
            requests.append({id, cut.at(j).text});
            times.insert(id, {cut.at(j).start, cut.at(j).end});
        }
    }

    QList<QList<QPair<int, TranslatedSentence>>> results(read.paragraphs.size());
    qsizetype received = 0;
    QSet<QString> answered;
    const double divisor = std::max<qsizetype>(requests.size(), 1);
    auto onResponse = [&](const TranslationResponse &response) {
        if (!current())
            return;
        self->moved();
        // An engine may answer an id again (its first answer was out of
        // step): the later answer holds, and is not counted twice.
        const bool known = response.id && times.contains(*response.id);
        if (!known || !answered.contains(*response.id)) {
            ++received;
            self->setProgress(std::min(double(received) / divisor, 1.0));
        }
        if (!known)
            return;
        const std::optional<std::pair<int, int>> ij = parseId(*response.id);
        if (!ij || ij->first < 0 || ij->first >= results.size())
            return;
        const auto [start, end] = times.value(*response.id);
        const QPair<int, TranslatedSentence> entry{ij->second, TranslatedSentence{start, end, cleaned(response.text)}};
        QList<QPair<int, TranslatedSentence>> &paragraph = results[ij->first];
        if (answered.contains(*response.id)) {
            for (auto &existing : paragraph)
                if (existing.first == entry.first)
                    existing = entry;
        } else {
            answered.insert(*response.id);
            paragraph.append(entry);
        }
    };

    std::optional<Saying> failure;
    try {
        co_await self->m_engine.translate(read.language, job.target, requests, onResponse, [&] {
            if (current())
                self->moved();
        });
    } catch (const CancelledError &) {
        // Stopped by a newer start, or the controller went away.
        if (current())
            self->setRunning(false);
        co_return;
    } catch (const TranslationError &error) {
        failure = [error] { return error.said(); };
    } catch (const ToolFailure &error) {
        // The program's own words stay; ours around them are said again.
        failure = [error] {
            return error.bySignal() ? ToolProcess::crashMessage(error.program(), error.status(), error.err())
                                    : error.message();
        };
    } catch (const ToolError &error) {
        failure = [message = error.message()] { return message; };
    } catch (const std::exception &error) {
        failure = [message = QString::fromUtf8(error.what())] { return message; };
    }
    if (!current())
        co_return;
    if (failure) {
        // Nothing of this run is stored.
        self->setError(failure);
        self->setRunning(false);
        co_return;
    }
    self->writeBack(job, read, results);
}

void TranslationController::writeBack(const Job &job, const Transcript &read,
                                      const QList<QList<QPair<int, TranslatedSentence>>> &results)
{
    if (!m_store.media(job.project, job.media)) {
        setRunning(false);
        return;
    }
    // Edits typed during the run reach the store first, so the comparison
    // below sees them and the reload after this write does not undo it.
    flushEditor();

    QHash<QUuid, qsizetype> readIndex;
    QList<QList<TranslatedSentence>> translations;
    for (qsizetype i = 0; i < read.paragraphs.size(); ++i) {
        if (!readIndex.contains(read.paragraphs.at(i).id))
            readIndex.insert(read.paragraphs.at(i).id, i);
        QList<QPair<int, TranslatedSentence>> ordered = results.value(i);
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<TranslatedSentence> sentences;
        for (const auto &entry : ordered)
            sentences.append(entry.second);
        moveStrayClosers(sentences);
        translations.append(sentences);
    }

    // By paragraph id, and only where the words are those that were sent:
    // a paragraph edited meanwhile keeps what it had, or loses a translation
    // into another language.
    m_store.mutateMedia(job.project, job.media, false, [&](MediaItem &media) {
        if (!media.transcript)
            return;
        Transcript &transcript = *media.transcript;
        const bool sameLanguage = transcript.translationLanguage == job.target;
        for (Paragraph &paragraph : transcript.paragraphs) {
            const auto found = readIndex.constFind(paragraph.id);
            if (found != readIndex.constEnd() && sameWords(paragraph.words, read.paragraphs.at(*found).words))
                paragraph.translation = translations.at(*found);
            else if (!sameLanguage)
                paragraph.translation.reset();
        }
        transcript.translationLanguage = job.target;
    });
    m_settings.setValue(QStringLiteral("showTranslation"), true);
    if (m_editor && m_editor->mediaID() == job.media)
        m_editor->reloadText();
    m_toasts.show(L::tr(QStringLiteral("Traduction terminée"), QStringLiteral("Translation finished")));
    setRunning(false);
    emit finished(job.project, job.media);
}

void TranslationController::remove(const QUuid &project, const QUuid &media)
{
    m_store.mutateMedia(project, media, false, [](MediaItem &item) {
        if (!item.transcript)
            return;
        for (Paragraph &paragraph : item.transcript->paragraphs)
            paragraph.translation.reset();
        item.transcript->translationLanguage.reset();
    });
}

// --- Languages ---------------------------------------------------------------

QStringList TranslationController::supported() const
{
    // In the order a reader of the interface language looks for a name:
    // "Néerlandais" before "Norvégien", accents and case aside; sorted at
    // each reading, so that a list follows a change of language.
    QStringList codes = m_supported;
    QCollator collator(QLocale(L::isFrench() ? QStringLiteral("fr") : QStringLiteral("en")));
    std::stable_sort(codes.begin(), codes.end(),
                     [&collator](const QString &a, const QString &b) { return collator.compare(name(a), name(b)) < 0; });
    return codes;
}

QCoro::Task<void> TranslationController::loadSupported()
{
    if (m_supportedLoaded)
        co_return;
    QPointer<TranslationController> self(this);
    QStringList codes = co_await m_engine.languages();
    if (!self || self->m_supportedLoaded)
        co_return;
    self->m_supported = codes;
    self->m_supportedLoaded = true;
    emit self->supportedChanged();
}

QCoro::Task<TranslationAvailability> TranslationController::status(QString source, QString target)
{
    co_return co_await m_engine.availability(source, target);
}

QString TranslationController::name(const QString &code)
{
    // As the tables write it: "Norvégien bokmål", "Serbo-Croatian".
    return TranslationLanguages::name(code);
}

QStringList TranslationController::targets(const std::optional<Transcript> &transcript, const QStringList &supported)
{
    QStringList offered = supported;
    if (transcript)
        offered.removeAll(transcript->language);
    return offered;
}

QString TranslationController::defaultTarget(const std::optional<Transcript> &transcript, const QStringList &supported)
{
    QString preferred = QStringLiteral("en");
    if (transcript && transcript->translationLanguage)
        preferred = *transcript->translationLanguage;
    else if (transcript && transcript->language == QLatin1String("en"))
        preferred = QStringLiteral("fr");
    if (supported.contains(preferred))
        return preferred;
    return supported.value(0);
}

QList<TranslationController::Sentence> TranslationController::sentences(const Paragraph &paragraph)
{
    static const QString closers = QStringLiteral("\u00BB\"')\u201D");
    static const QString enders = QStringLiteral(".?!\u2026");
    QList<Sentence> result;
    QList<const Word *> buffer;
    auto flush = [&] {
        if (buffer.isEmpty())
            return;
        QStringList texts;
        for (const Word *word : std::as_const(buffer))
            texts.append(word->text);
        result.append({buffer.constFirst()->start, buffer.constLast()->end, texts.join(u' ')});
        buffer.clear();
    };
    const auto onlyClosers = [](const QString &text) {
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), isCloser);
    };
    for (const Word &word : paragraph.words) {
        // A closing quote written apart ("oui. »") ends the sentence before
        // it; starting the next one with it would leave the translation of
        // that one beginning with a stray "»".
        if (buffer.isEmpty() && !result.isEmpty() && onlyClosers(word.text)) {
            result.last().end = word.end;
            result.last().text += u' ' + word.text;
            continue;
        }
        buffer.append(&word);
        QString test = word.text;
        qsizetype from = 0;
        qsizetype to = test.size();
        while (from < to && closers.contains(test.at(from)))
            ++from;
        while (to > from && closers.contains(test.at(to - 1)))
            --to;
        test = test.mid(from, to - from);
        if (!test.isEmpty() && enders.contains(test.back()) && buffer.size() > 2)
            flush();
    }
    flush();
    return result;
}
