#include "editor/EditorController.h"

#include "base/L.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/EditorText.h"
#include "editor/TranscriptText.h"
#include "model/FrameRate.h"
#include "model/ProjectStore.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextDocument>
#include <QHash>
#include <QTextBlock>
#include <QTextFrame>

#include <algorithm>

namespace {
constexpr int kRebuildDelayMs = 350;
constexpr double kWordLead = 0.02;      // a word is current this long before its start
constexpr double kWordTail = 0.6;       // and at most this long after its end
constexpr double kTransWordTail = 0.3;  // a translated word, after its estimated end
} // namespace

EditorController::EditorController(ProjectStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_settings(nullptr)
    , m_player(new PlayerController(this))
    , m_document(new QTextDocument(this))
{
    setUp();
}

EditorController::EditorController(ProjectStore &store, Settings &settings, std::unique_ptr<MediaBackend> backend,
                                   QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_settings(&settings)
    , m_player(backend ? new PlayerController(std::move(backend), this) : new PlayerController(this))
    , m_document(new QTextDocument(this))
{
    setUp();
}

EditorController::~EditorController()
{
    m_document->disconnect(this);
}

void EditorController::setUp()
{
    attachDocument(m_document);
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(kRebuildDelayMs);
    // Once run, the edit is stored: a flush after it has nothing left to do.
    connect(&m_rebuildTimer, &QTimer::timeout, this, [this] {
        m_rebuildPending = false;
        rebuild(true);
    });
    connect(m_player, &PlayerController::timeChanged, this, &EditorController::timeChanged);
    connect(&m_store, &ProjectStore::mediaChanged, this, [this](const QUuid &project, const QUuid &media) {
        if (m_projectID == project && m_mediaID == media)
            refreshOpenItem();
    });
}

void EditorController::attachDocument(QTextDocument *document)
{
    // The document reports the position of a change only once it has a layout.
    document->documentLayout();
    document->setUndoRedoEnabled(true);
    connect(document, &QTextDocument::contentsChange, this, &EditorController::onContentsChange);
}

// --- The open item ---------------------------------------------------------

std::optional<MediaItem> EditorController::media() const
{
    if (!m_projectID || !m_mediaID)
        return std::nullopt;
    return m_store.media(*m_projectID, *m_mediaID);
}

std::optional<Speaker> EditorController::speaker(const QString &id) const
{
    if (!m_mediaID)
        return std::nullopt;
    for (Speaker s : m_speakers)
        if (s.id == id) {
            s.name = s.shownName();
            return s;
        }
    return std::nullopt;
}

QString EditorController::timecode(double seconds) const
{
    if (!m_mediaID)
        return QStringLiteral("00:00:00:00");
    return Timecode::string(seconds, m_startFrames, m_rate);
}

void EditorController::refreshOpenItem()
{
    const std::optional<MediaItem> item = media();
    m_speakers = item ? item->speakers : QList<Speaker>{};
    m_rate = item ? item->rate : FrameRate{};
    m_startFrames = item ? Timecode::frames(item->startTimecode, item->rate).value_or(0) : 0;
    // The player counts frames as the timecode does.
    m_player->setFrameRate(item ? std::optional<FrameRate>(item->rate) : std::nullopt);
    emit openItemChanged();
}

void EditorController::setIds(const std::optional<QUuid> &project, const std::optional<QUuid> &media)
{
    if (m_projectID == project && m_mediaID == media)
        return;
    m_projectID = project;
    m_mediaID = media;
    refreshOpenItem();
    emit openChanged();
}

void EditorController::open(const QUuid &project, const QUuid &media)
{
    if (m_projectID == project && m_mediaID == media)
        return;
    flushPendingRebuild(); // into the item open until now
    m_player->pause();
    setEditMode(false);
    const std::optional<MediaItem> item = m_store.media(project, media);
    if (!item) {
        // Keeping the previous text under ids that name nothing would let
        // edits there vanish unsaved: the editor closes and shows nothing.
        close();
        loadText(std::nullopt);
        return;
    }
    setIds(project, media);
    const QString proxy = QDir(m_store.mediaDir(project, media)).filePath(item->proxyFileName);
    // A missing proxy leaves the player empty, which says so.
    m_player->load(QUrl::fromLocalFile(proxy));
    loadText(item);
}

void EditorController::close()
{
    flushPendingRebuild();
    m_player->pause();
    m_player->load(QUrl());
    setIds(std::nullopt, std::nullopt);
}

void EditorController::reloadText()
{
    flushPendingRebuild();
    if (const std::optional<MediaItem> item = media()) {
        refreshOpenItem();
        loadText(item);
    }
}

void EditorController::relayText()
{
    flushPendingRebuild();
    if (const std::optional<MediaItem> item = media()) {
        refreshOpenItem();
        loadText(item, true);
    }
}

void EditorController::onTranscriptAboutToBeReplaced(const QUuid &project, const QUuid &media)
{
    if (m_projectID == project && m_mediaID == media)
        flushPendingRebuild();
}

void EditorController::onTranscriptReplaced(const QUuid &project, const QUuid &media)
{
    if (m_projectID == project && m_mediaID == media)
        reloadText();
}

// --- Text ------------------------------------------------------------------


namespace {
// A step that changes words waits for edit mode; said alike from every path.
QString textStepWaitsText(bool redo)
{
    return redo ? L::tr(QStringLiteral("Cette correction du texte se rétablit en mode édition (Ctrl+E)"),
                        QStringLiteral("This text correction can be redone in edit mode (Ctrl+E)"))
                : L::tr(QStringLiteral("Cette correction du texte s'annule en mode édition (Ctrl+E)"),
                        QStringLiteral("This text correction can be undone in edit mode (Ctrl+E)"));
}
} // namespace

bool EditorController::showTranslation() const
{
    return (m_settings ? *m_settings : Settings::shared()).showTranslation();
}

void EditorController::setTextStyle(const EditorTextStyle &style)
{
    const bool changed = style.font != m_style.font || style.text != m_style.text
                         || style.translation != m_style.translation || style.highlight != m_style.highlight
                         || style.uncertain != m_style.uncertain;
    const double size = m_style.fontSize;
    m_style = style;
    m_style.fontSize = size;
    if (changed && m_mediaID)
        relayText();
}

void EditorController::setTextMargins(const QMarginsF &margins)
{
    if (m_margins == margins)
        return;
    m_margins = margins;
    applyFrameMargins();
}

void EditorController::applyFrameMargins()
{
    if (!m_margins)
        return;
    QTextFrame *root = m_document->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    if (format.leftMargin() == m_margins->left() && format.topMargin() == m_margins->top()
        && format.rightMargin() == m_margins->right() && format.bottomMargin() == m_margins->bottom())
        return;
    format.setLeftMargin(m_margins->left());
    format.setTopMargin(m_margins->top());
    format.setRightMargin(m_margins->right());
    format.setBottomMargin(m_margins->bottom());
    // Layout, not an edit: kept out of the undo history (which this empties).
    ++m_internal;
    m_document->setUndoRedoEnabled(false);
    root->setFrameFormat(format);
    m_document->setUndoRedoEnabled(true);
    --m_internal;
}

void EditorController::loadText(const std::optional<MediaItem> &item, bool keepHistory)
{
    const Settings &settings = m_settings ? *m_settings : Settings::shared();
    m_style.fontSize = settings.editorFontSize();
    EditorTextOptions options;
    options.style = m_style;
    options.showTranslation = settings.showTranslation();

    // Filled while no view lays it out; the view then lays it out lazily,
    // from the top, as it is shown. A fresh document also starts with an
    // empty undo history and its caret at the start.
    auto *fresh = new QTextDocument(this);
    TranscriptText::fill(*fresh, item ? item->transcript : std::nullopt, options);
    QTextDocument *old = std::exchange(m_document, fresh);
    applyFrameMargins();
    attachDocument(fresh);
    ReadBackResult result = TranscriptText::readBack(*fresh, item ? item->transcript : std::nullopt,
                                                     item ? item->speakers : QList<Speaker>{});
    m_inserted.clear();
    m_splitAt = -1;
    m_keepInserted = false;
    m_notedInsertion = QTextCursor();
    m_inputStep = QTextCursor();
    m_userInput = 0;
    m_currentWord.reset();
    m_currentTransWord.reset();
    emit documentReplaced(fresh);
    old->disconnect(this);
    if (keepHistory) {
        carryHistory(*old, item);
    } else {
        m_pastUndo.clear();
        m_pastRedo.clear();
    }
    // Freeing a long text takes a while: after the new one is on screen.
    old->deleteLater();

    // The load's own read-back stands for rebuild(false): nothing is stored.
    m_maps = std::move(result.maps);
    m_mapsStale = false;
    m_highlights = result.transcript.highlightRuns();
    m_uncertainCount = result.uncertainCount;
    if (!m_searchQuery.isEmpty())
        applySearch(false);
    // A new text starts with the caret at its top.
    m_textSelection = {};
    emit selectRequested(m_textSelection);
    selectionChanged();
    ++m_revision;
    emit textLoaded();
    emit underlineChanged();
    emit revisionChanged(m_revision);
}

void EditorController::carryHistory(QTextDocument &old, const std::optional<MediaItem> &item)
{
    // Each step of the old document is replayed there once, and what it
    // gives read back: the new text is another layout, on which those
    // steps' positions mean nothing.
    constexpr int kMostSteps = 1000;
    const std::optional<Transcript> stored = item ? item->transcript : std::nullopt;
    const QList<Speaker> speakers = item ? item->speakers : QList<Speaker>{};
    if (!stored)
        return;
    const auto read = [&] { return TranscriptText::readBack(old, stored, speakers).transcript; };
    const Transcript now = read();
    const auto push = [](QList<Transcript> &into, const Transcript &t, const Transcript &after) {
        if ((into.isEmpty() ? after : into.last()) != t)
            into.append(t);
    };
    QList<Transcript> redos; // the next step first
    int forward = 0;
    for (; old.isRedoAvailable() && forward < kMostSteps; ++forward) {
        old.redo();
        const Transcript t = read();
        if ((redos.isEmpty() ? now : redos.last()) != t)
            redos.append(t);
    }
    for (int i = 0; i < forward; ++i)
        old.undo();
    QList<Transcript> undos; // the last step first
    for (int i = 0; old.isUndoAvailable() && i < kMostSteps; ++i) {
        old.undo();
        push(undos, read(), now);
    }
    for (auto it = redos.crbegin(); it != redos.crend(); ++it)
        m_pastRedo.append(*it);
    for (auto it = undos.crbegin(); it != undos.crend(); ++it)
        m_pastUndo.append(*it);
}

bool EditorController::carriedUndoRedo(bool redo)
{
    QList<Transcript> &from = redo ? m_pastRedo : m_pastUndo;
    QList<Transcript> &to = redo ? m_pastUndo : m_pastRedo;
    if (from.isEmpty() || !m_projectID || !m_mediaID)
        return false;
    flushPendingRebuild();
    const std::optional<MediaItem> item = media();
    if (!item || !item->transcript)
        return false;
    const Transcript target = from.last();
    const auto words = [](const Transcript &t) {
        QStringList out;
        for (const Paragraph &p : t.paragraphs) {
            for (const Word &w : p.words)
                out.append(w.text);
            out.append(QStringLiteral("\n"));
        }
        return out;
    };
    if (!m_editMode && words(target) != words(*item->transcript)) {
        ToastCenter::shared().show(textStepWaitsText(redo));
        return false;
    }
    from.removeLast();
    m_store.mutateMedia(*m_projectID, *m_mediaID, true, [&](MediaItem &media) { media.transcript = target; });
    const TextRange selection = m_textSelection;
    // The steps the text had the other way come first, then this one.
    loadText(media(), true);
    to.append(*item->transcript);
    selectText({std::min<qsizetype>(selection.location, m_document->characterCount() - 1), 0});
    return true;
}

void EditorController::rebuild(bool save)
{
    const std::optional<MediaItem> item = media();
    const std::optional<Transcript> stored = item ? item->transcript : std::nullopt;
    ReadBackResult result = TranscriptText::readBack(*m_document, stored, item ? item->speakers : QList<Speaker>{});
    m_maps = std::move(result.maps);
    m_mapsStale = false;
    m_highlights = result.transcript.highlightRuns();
    m_uncertainCount = result.uncertainCount;
    if (!m_searchQuery.isEmpty())
        applySearch(false);
    if (save && m_projectID && m_mediaID && item && item->transcript) {
        m_store.mutateMedia(*m_projectID, *m_mediaID, true,
                            [transcript = std::move(result.transcript)](MediaItem &media) {
                                media.transcript = transcript;
                            });
    }
    ++m_revision;
    emit revisionChanged(m_revision);
}

void EditorController::flushPendingRebuild()
{
    if (!m_rebuildPending)
        return;
    m_rebuildTimer.stop();
    m_rebuildPending = false;
    rebuild(true);
}

void EditorController::scheduleRebuild()
{
    m_rebuildPending = true;
    m_rebuildTimer.start();
}

namespace {
// An underline after a change of the characters: moved by a change before
// it, gone with one that takes in its word (the next report draws it
// again). Whether it changed.
bool followChange(std::optional<TextRange> &range, int position, int removed, int added)
{
    if (!range || removed == added || position >= range->end())
        return false;
    if (position + removed <= range->location)
        range->location += added - removed;
    else
        range.reset();
    return true;
}
} // namespace

void EditorController::onContentsChange(int position, int removed, int added)
{
    m_mapsStale = true;
    const bool word = followChange(m_currentWord, position, removed, added);
    if (followChange(m_currentTransWord, position, removed, added) || word)
        emit underlineChanged();
    if (m_userInput > 0) {
        const int end = position + std::max(added, 1);
        m_touched = m_touched.second > m_touched.first
                        ? std::pair{std::min(m_touched.first, position), std::max(m_touched.second, end)}
                        : std::pair{position, end};
    }
    if (m_internal > 0)
        return;
    // A new edit ends what could be redone from before a display change.
    if (m_replaying == 0)
        m_pastRedo.clear();
    // A paragraph break that is the last change, where a Return put it.
    m_splitAt = removed == 0 && added == 1 && m_document->characterAt(position) == QChar::ParagraphSeparator
                    ? position
                    : -1;
    if (m_userInput > 0 && added > 0) {
        QTextCursor inserted(m_document);
        inserted.setPosition(position);
        inserted.setPosition(std::min(position + added, m_document->characterCount() - 1), QTextCursor::KeepAnchor);
        m_inserted.append(inserted);
    }
    scheduleRebuild();
}

void EditorController::beginUserInput(bool asOneStep, const std::optional<QTextCharFormat> &replaced)
{
    if (m_userInput == 0)
        m_replaced = replaced;
    if (m_userInput == 0) {
        m_blocksBefore = m_document->blockCount();
        m_touched = {};
    }
    if (m_userInput++ == 0 && asOneStep) {
        // Opened at the caret: undoing the step puts the caret back there,
        // not at the top of the text.
        m_inputStep = QTextCursor(m_document);
        const int last = m_document->characterCount() - 1;
        m_inputStep.setPosition(int(std::clamp<qsizetype>(m_textSelection.location, 0, last)));
        m_inputStep.beginEditBlock();
    }
}

void EditorController::endUserInput()
{
    if (m_userInput == 0)
        return;
    if (m_userInput == 1 && !m_inputStep.isNull()) {
        // Closing the step reports the change (the insertions get recorded).
        m_inputStep.endEditBlock();
        m_inputStep = QTextCursor();
    }
    if (--m_userInput > 0)
        return;
    QList<QTextCursor> inserted = std::exchange(m_inserted, {});
    if (!m_notedInsertion.isNull())
        inserted = {std::exchange(m_notedInsertion, QTextCursor())};
    if (std::exchange(m_keepInserted, false))
        inserted.clear();
    const std::optional<QTextCharFormat> replaced = std::exchange(m_replaced, std::nullopt);
    ++m_internal;
    for (const QTextCursor &range : inserted) {
        if (!range.hasSelection())
            continue;
        // Joined to the user's step, so that one undo takes back both.
        QTextCursor step(m_document);
        step.joinPreviousEditBlock();
        EditorText::applyTypingRule(*m_document,
                                    {range.selectionStart(), range.selectionEnd() - range.selectionStart()},
                                    m_style, replaced);
        step.endEditBlock();
    }
    const bool changed = m_touched.second > m_touched.first;
    idNewParagraphs();
    // The lines shown are the sentences the edit leaves stored, where a
    // load would show them, in the same undo step.
    if (changed && showTranslation() && m_mediaID) {
        // The caret stays before lines put in where it is.
        const int last = m_document->characterCount() - 1;
        QTextCursor caret(m_document);
        caret.setPosition(int(std::clamp<qsizetype>(m_textSelection.location, 0, last)));
        caret.setPosition(int(std::clamp<qsizetype>(m_textSelection.end(), 0, last)), QTextCursor::KeepAnchor);
        caret.setKeepPositionOnInsert(true);
        if (TranscriptText::showStoredLines(*m_document, readNow().transcript, m_style))
            selectText({caret.selectionStart(), caret.selectionEnd() - caret.selectionStart()});
    }
    --m_internal;
}

// A paragraph the user made (a split, a break typed or pasted, the first
// words of an empty text) gets its id now, on its block, in the same undo
// step: Qt gives a new block the format of the one it came from. Of blocks
// sharing an id, the first that holds words keeps it (its words stay where
// they were). A block without a speaker takes the one it shows, that of the
// block before it, so that it keeps it when that block goes.
void EditorController::idNewParagraphs()
{
    const auto [from, to] = std::exchange(m_touched, {});
    if (to <= from)
        return;
    const auto owned = [](const QTextBlock &block) {
        const QTextBlockFormat format = block.blockFormat();
        return !QUuid(format.stringProperty(plPara)).isNull() && format.hasProperty(plSpeaker);
    };
    const QTextBlock first = m_document->findBlock(from);
    if (m_document->blockCount() == m_blocksBefore && first == m_document->findBlock(to) && owned(first))
        return;
    QHash<QUuid, QTextBlock> keeper;
    QList<QTextBlock> others;
    QList<std::pair<QTextBlock, QString>> unspoken; // blocks without a speaker, and the one they show
    QString speaker = m_speakers.isEmpty() ? QStringLiteral("S1") : m_speakers.first().id;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.hasProperty(plSpeaker))
            speaker = format.stringProperty(plSpeaker);
        else
            unspoken.append({block, speaker});
        const QUuid id(format.stringProperty(plPara));
        if (id.isNull()) {
            others.append(block);
            continue;
        }
        auto it = keeper.find(id);
        if (it == keeper.end()) {
            keeper.insert(id, block);
        } else if (!EditorText::holdsWords(*it) && EditorText::holdsWords(block)) {
            others.append(*it);
            *it = block;
        } else {
            others.append(block);
        }
    }
    if (others.isEmpty() && unspoken.isEmpty())
        return;
    QTextCursor step(m_document);
    step.joinPreviousEditBlock();
    for (const auto &[block, shown] : std::as_const(unspoken)) {
        QTextBlockFormat format = block.blockFormat();
        format.setProperty(plSpeaker, shown);
        QTextCursor(block).setBlockFormat(format);
    }
    for (const QTextBlock &block : std::as_const(others)) {
        QTextBlockFormat format = block.blockFormat();
        format.setProperty(plPara, QUuid::createUuid().toString(QUuid::WithoutBraces));
        QTextCursor(block).setBlockFormat(format);
    }
    step.endEditBlock();
}

void EditorController::noteInsertion(TextRange range)
{
    if (m_userInput == 0)
        return;
    const int last = m_document->characterCount() - 1;
    m_notedInsertion = QTextCursor(m_document);
    m_notedInsertion.setPosition(int(std::clamp<qsizetype>(range.location, 0, last)));
    m_notedInsertion.setPosition(int(std::clamp<qsizetype>(range.end(), 0, last)), QTextCursor::KeepAnchor);
}

void EditorController::joinParagraphs(int position)
{
    const auto isBlank = [](QChar c) { return c.isNull() || TranscriptText::isSeparator(c); };
    QTextCursor cursor(m_document);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.beginEditBlock(); // one undo step, which puts the caret back at the break
    // The words keep their paragraph: a paragraph without words before the
    // break takes the id and speaker of the one after it.
    const QTextBlock left = m_document->findBlock(position);
    const QTextBlock right = left.next();
    if (right.isValid() && !EditorText::holdsWords(left)) {
        const QTextBlockFormat format = right.blockFormat();
        cursor.removeSelectedText();
        cursor.setBlockFormat(format);
        cursor.endEditBlock();
        return;
    }
    if (position == 0 || isBlank(m_document->characterAt(position - 1))
        || isBlank(m_document->characterAt(position + 1)) || splitsOneWord(position)) {
        cursor.removeSelectedText();
        cursor.endEditBlock();
        return;
    }
    const auto isLine = [&](int at) {
        QTextCursor probe(m_document);
        probe.setPosition(at); // the format of the character before it
        return probe.charFormat().hasProperty(plTransLine);
    };
    if (isLine(position) || isLine(position + 2)) {
        // A translation line keeps a line of its own.
        cursor.insertText(QString(QChar::LineSeparator), EditorFormats::base(m_style));
        cursor.endEditBlock();
        return;
    }
    // The break's look, without the word it may carry.
    QTextCharFormat format = cursor.charFormat();
    for (int key : {int(plStart), int(plEnd), int(plHL), int(plUncertain), int(QTextFormat::BackgroundBrush),
                    int(QTextFormat::TextUnderlineStyle), int(QTextFormat::TextUnderlineColor)})
        format.clearProperty(key);
    cursor.insertText(QStringLiteral(" "), format);
    cursor.endEditBlock();
}

// The two sides of the break are pieces of one word: the break is the
// Return just typed, or both sides carry the same times.
bool EditorController::splitsOneWord(int position) const
{
    if (position == m_splitAt)
        return true;
    QTextCursor before(m_document);
    before.setPosition(position); // the format of the character before it
    QTextCursor after(m_document);
    after.setPosition(position + 2);
    const QTextCharFormat left = before.charFormat();
    const QTextCharFormat right = after.charFormat();
    if (left.hasProperty(plTransLine) || right.hasProperty(plTransLine))
        return false;
    for (int key : {int(plStart), int(plEnd)}) {
        const QVariant l = left.property(key);
        if (!l.isValid() || l.toDouble() < 0 || l != right.property(key))
            return false;
    }
    return true;
}

QTextCharFormat EditorController::typingFormat(const QTextCharFormat &proposed) const
{
    return EditorFormats::typing(proposed, m_style);
}

// --- Playback --------------------------------------------------------------

std::optional<qsizetype> EditorController::wordIndexAtTime(double t) const
{
    const QList<WordRef> &words = m_maps.words;
    qsizetype lo = 0;
    qsizetype hi = words.size() - 1;
    std::optional<qsizetype> found;
    while (lo <= hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (words[mid].start <= t + kWordLead) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    if (!found || t > words[*found].end + kWordTail)
        return std::nullopt;
    return found;
}

void EditorController::updateTranslatedWord(double t)
{
    std::optional<TextRange> current;
    const QList<WordRef> &words = m_maps.transWords;
    for (qsizetype i = words.size() - 1; i >= 0; --i) {
        if (words[i].start <= t + kWordLead && t <= words[i].end + kTransWordTail) {
            current = words[i].range;
            break;
        }
    }
    if (current == m_currentTransWord)
        return;
    m_currentTransWord = current;
    emit underlineChanged();
}

void EditorController::timeChanged(double t)
{
    updateTranslatedWord(t);
    const std::optional<qsizetype> index = wordIndexAtTime(t);
    if (!index) {
        if (m_currentWord) {
            m_currentWord.reset();
            emit underlineChanged();
        }
        return;
    }
    const TextRange range = m_maps.words[*index].range;
    if (m_currentWord == range)
        return;
    m_currentWord = range;
    emit underlineChanged();
    const bool inText = range.end() <= m_document->characterCount() - 1;
    if (inText && m_player->rate() != 0 && m_autoScroll && !m_editMode)
        emit scrollRequested(range);
}

bool EditorController::handleTransportKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Space:
        m_player->togglePlay();
        return true;
    case Qt::Key_L:
        m_player->pressL();
        return true;
    case Qt::Key_K:
        m_player->pause();
        return true;
    case Qt::Key_J:
        m_player->pressJ();
        return true;
    default:
        break;
    }
    if (mods & Qt::ShiftModifier)
        return false;
    const double fps = m_rate.perSecond();
    switch (event.key()) {
    case Qt::Key_Left:
        m_player->step(-1, fps);
        return true;
    case Qt::Key_Right:
        m_player->step(+1, fps);
        return true;
    default:
        return false;
    }
}

bool EditorController::undoRedo(bool redo, const std::function<void()> &step)
{
    if (!(redo ? m_document->isRedoAvailable() : m_document->isUndoAvailable()))
        return carriedUndoRedo(redo);
    if (m_editMode) {
        ++m_replaying;
        step();
        --m_replaying;
        return true;
    }
    // Qt does not say what a step holds: it is tried, and taken back when
    // it changed characters.
    const QString before = m_document->toRawText();
    const TextRange selection = m_textSelection;
    beginInternalChange();
    step();
    const bool wordsChanged = m_document->toRawText() != before;
    if (wordsChanged)
        redo ? m_document->undo() : m_document->redo();
    endInternalChange();
    if (wordsChanged) {
        selectText(selection);
        // Said once per attempt, so that the key does not seem broken.
        ToastCenter::shared().show(textStepWaitsText(redo));
        return false;
    }
    m_rebuildTimer.stop();
    m_rebuildPending = false;
    rebuild(true);
    return true;
}

void EditorController::setEditMode(bool on)
{
    if (m_editMode == on)
        return;
    m_editMode = on;
    if (on)
        m_player->pause();
    emit editModeChanged(on);
}

