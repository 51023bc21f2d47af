#include "ui/editor/TranscriptTextView.h"

#include "editor/EditorController.h"
#include "base/L.h"
#include "base/ToastCenter.h"
#include "ui/editor/EditorKeyMonitor.h"
#include "ui/kit/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kNameX = 28;
constexpr qreal kNameWidth = 152;
constexpr qreal kLeastNameX = 8;  // how far the names move left in a narrow gutter
constexpr qreal kNameToDivider = TranscriptTextView::dividerX - kNameX - kNameWidth;
// From the divider to the text, and how much of that still takes a gutter click.
constexpr qreal kTextGap = TranscriptTextView::textLeft - TranscriptTextView::fullGutter;
constexpr qreal kClickSpill = TranscriptTextView::gutterClick - TranscriptTextView::fullGutter;
constexpr qreal kNameHeight = 18;
constexpr qreal kNameDown = 5;
constexpr qreal kTimecodeDown = 23;
constexpr qreal kHitAbove = 10;
constexpr qreal kHitBelow = 4;
constexpr qreal kScrollBottomBand = 40;
constexpr qreal kScrollTopShare = 0.3;
constexpr int kFlashMs = 600;

EditorTextStyle styleFromTheme()
{
    EditorTextStyle style;
    style.font = Theme::font(16);
    style.text = Theme::text();
    style.translation = Theme::translation();
    style.highlight = Theme::highlight();
    style.uncertain = Theme::uncertain();
    return style;
}

// A key that types its text (Return and the deleting keys are not typing).
bool isTyping(const QKeyEvent &event)
{
    const QString text = event.text();
    return !text.isEmpty() && (text.front().isPrint() || text.front() == QLatin1Char('\t'))
           && !(event.modifiers() & Qt::ControlModifier);
}

// Begins an undo step that Qt cannot merge into the one before; undoing
// or redoing it does nothing of its own.
class StepBoundary : public QAbstractUndoItem
{
public:
    void undo() override {}
    void redo() override {}
};

TextRange selectionOf(const QTextCursor &cursor)
{
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// Where a block's lines sit in the document.
QPointF layoutOrigin(const QTextDocument *document, const QTextBlock &block)
{
    const QTextLayout *layout = block.layout();
    return document->documentLayout()->blockBoundingRect(block).topLeft() - layout->boundingRect().topLeft();
}

// Text that pasting or dropping brings: plain text only.
QString plainTextOf(const QMimeData *source)
{
    if (!source)
        return {};
    if (source->hasText())
        return source->text();
    if (source->hasHtml())
        return QTextDocumentFragment::fromHtml(source->html()).toPlainText();
    return {};
}

// The paragraph break a plain Backspace at a paragraph's start or Delete at
// its end takes away, or nothing.
std::optional<int> breakRemovedBy(const QKeyEvent &event, const QTextCursor &cursor)
{
    if (cursor.hasSelection() || (event.modifiers() & ~Qt::KeypadModifier))
        return std::nullopt;
    if (event.key() == Qt::Key_Backspace && cursor.atBlockStart() && cursor.block().previous().isValid())
        return cursor.position() - 1;
    if (event.key() == Qt::Key_Delete && cursor.atBlockEnd() && cursor.block().next().isValid())
        return cursor.position();
    return std::nullopt;
}

} // namespace

// The strip left of the text: each paragraph's speaker and start timecode,
// and the divider. It scrolls with the text; a click opens the speaker menu.
class TranscriptGutter : public QWidget
{
public:
    explicit TranscriptGutter(TranscriptTextView *view) : QWidget(view), m_view(view)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), m_view->palette().color(QPalette::Base));
        m_view->paintGutter(painter, event->rect());
        painter.fillRect(QRectF(width() - 1, event->rect().top(), 1, event->rect().height()), Theme::border());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton)
            m_view->gutterClicked(event->position().y(), event->globalPosition().toPoint());
    }
    // The caret and the selection stay whatever the gutter is given.
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { QCoreApplication::sendEvent(m_view->viewport(), event); }

private:
    TranscriptTextView *m_view;
};


UserInputScope::UserInputScope(EditorController *controller, bool asOneStep,
                               const std::optional<QTextCharFormat> &replaced)
    : m_controller(controller)
{
    if (m_controller)
        m_controller->beginUserInput(asOneStep, replaced);
}

UserInputScope::~UserInputScope()
{
    if (m_controller)
        m_controller->endUserInput();
}

TranscriptTextView::TranscriptTextView(EditorController *controller, QWidget *parent)
    : QTextEdit(parent)
    , m_controller(controller)
{
    setFrameShape(QFrame::NoFrame);
    m_gutter = new TranscriptGutter(this);
    setViewportMargins(m_gutterWidth, 0, m_rightSpare, 0);
    // The margins beside the viewport in the text's own colour.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTabChangesFocus(false);
    if (m_controller) {
        setDocument(m_controller->document());
        // Connected before the style is set: a new style reloads the text
        // into a new document, and the old one is freed.
        connect(m_controller, &EditorController::documentReplaced, this, [this](QTextDocument *document) {
            m_flash.reset();
            setDocument(document);
            followLayout();
            syncSelection();
            updateSearchSelections();
        });
        m_controller->setTextMargins(QMarginsF(kTextGap, textTop, leastTextRight, textTop));
        m_controller->setTextStyle(styleFromTheme());
        connect(m_controller, &EditorController::editModeChanged, this, &TranscriptTextView::applyEditMode);
        connect(m_controller, &EditorController::textLoaded, this, [this] {
            verticalScrollBar()->setValue(0);
            viewport()->update();
            m_gutter->update();
        });
        auto repaint = [this] {
            viewport()->update();
            m_gutter->update();
        };
        connect(m_controller, &EditorController::revisionChanged, this, repaint);
        connect(m_controller, &EditorController::underlineChanged, this, repaint);
        connect(m_controller, &EditorController::openItemChanged, this, repaint);
        connect(m_controller, &EditorController::scrollRequested, this, &TranscriptTextView::onScrollRequested);
        connect(m_controller, &EditorController::searchChanged, this, &TranscriptTextView::updateSearchSelections);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TranscriptTextView::updateSearchSelections);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, m_gutter, qOverload<>(&QWidget::update));
        followLayout();
        connect(m_controller, &EditorController::selectRequested, this, &TranscriptTextView::onSelectRequested);
        connect(m_controller, &EditorController::revealRequested, this, &TranscriptTextView::onRevealRequested);
        connect(m_controller, &EditorController::focusTextRequested, this, [this] { setFocus(Qt::OtherFocusReason); });
        m_flashTimer.setSingleShot(true);
        m_flashTimer.setInterval(kFlashMs);
        connect(&m_flashTimer, &QTimer::timeout, this, [this] {
            m_flash.reset();
            updateSearchSelections();
        });
        connect(this, &QTextEdit::cursorPositionChanged, this, &TranscriptTextView::syncSelection);
        connect(this, &QTextEdit::selectionChanged, this, &TranscriptTextView::syncSelection);
    }
    applyTheme();
    applyEditMode(m_controller && m_controller->editMode());
}

// --- The edit gate -----------------------------------------------------------

// Read from the live text rather than the translation map, which trails
// the typing by the read-back delay: a map shifted by a few fresh
// characters would open a translation line's edge to edits, or close the
// text next to it. Same rule: a line counts with the line separator before
// it and the separator or paragraph break after it.
bool TranscriptTextView::touchesTranslation(TextRange range) const
{
    const QTextDocument *doc = document();
    const qsizetype length = doc->characterCount() - 1;
    const auto isLine = [&](qsizetype i) { return i >= 0 && i < length && isTranslationCharacter(i); };
    const auto at = [&](qsizetype i) { return i >= 0 && i < length ? doc->characterAt(int(i)) : QChar(); };
    const QChar separator(QChar::LineSeparator);
    // The end of the text ends a line too: text typed after a final
    // translation line would show on that line.
    const auto endsLine = [&](qsizetype i) {
        return i == length || at(i) == separator || at(i) == QChar::ParagraphSeparator;
    };
    if (range.length < 1) {
        const qsizetype caret = range.location;
        return (isLine(caret - 1) && (isLine(caret) || endsLine(caret)))
               || (at(caret - 1) == separator && isLine(caret));
    }
    const qsizetype from = std::max<qsizetype>(range.location, 0);
    const qsizetype to = std::min(range.end(), length);
    if (from < to && endsLine(from) && isLine(from - 1))
        return true;
    if (from < to && at(to - 1) == separator && isLine(to))
        return true;
    for (QTextBlock block = doc->findBlock(int(from)); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() <= from || fragment.position() >= to)
                continue;
            if (fragment.charFormat().hasProperty(plTransLine))
                return true;
        }
    }
    return false;
}

bool TranscriptTextView::isTranslationCharacter(qsizetype index) const
{
    const QTextBlock block = document()->findBlock(int(index));
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(int(index)))
            return fragment.charFormat().hasProperty(plTransLine);
    }
    return false; // the paragraph break
}

bool TranscriptTextView::shouldChangeText(TextRange range, Change change)
{
    if (m_controller && m_controller->isInternalChange())
        return true;
    // Outside edit mode the view takes no text at all: nothing to say.
    if (!m_editMode)
        return false;
    if (touchesTranslation(range)) {
        QApplication::beep();
        ToastCenter::shared().show(refusalText(change, textCursor().hasSelection()));
        emit changeRefused();
        return false;
    }
    return true;
}

// Says what was refused, and speaks of a selection only where there is one.
QString TranscriptTextView::refusalText(Change change, bool selected)
{
    if (change == Change::Cut)
        return L::tr(QStringLiteral("Coupe refusée : la sélection comprend une ligne de traduction, qui ne se modifie pas"),
                     QStringLiteral("Cut refused: the selection takes in a translation line, which cannot be changed"));
    if (!selected)
        return L::tr(QStringLiteral("Une ligne de traduction ne se modifie pas : placez le curseur dans le texte transcrit"),
                     QStringLiteral("A translation line cannot be changed: put the cursor in the transcript text"));
    return L::tr(QStringLiteral("Une ligne de traduction ne se modifie pas : ne sélectionnez que le texte transcrit"),
                 QStringLiteral("A translation line cannot be changed: select only the transcript text"));
}

// The characters a key would change, or nothing when it changes none.
std::optional<TextRange> TranscriptTextView::rangeChangedByKey(const QKeyEvent &event) const
{
    QTextCursor cursor = textCursor();
    QTextCursor::MoveOperation move = QTextCursor::NoMove;
    bool wholeBlock = false;
    if (event.matches(QKeySequence::DeleteStartOfWord))
        move = QTextCursor::PreviousWord;
    else if (event.matches(QKeySequence::DeleteEndOfWord))
        move = QTextCursor::NextWord;
    else if (event.matches(QKeySequence::DeleteEndOfLine))
        move = QTextCursor::EndOfBlock;
    else if (event.matches(QKeySequence::DeleteCompleteLine))
        wholeBlock = true;
    else if (event.key() == Qt::Key_Backspace)
        move = QTextCursor::PreviousCharacter;
    else if (event.key() == Qt::Key_Delete || event.matches(QKeySequence::Delete))
        move = QTextCursor::NextCharacter;
    else if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter && !isTyping(event))
        return std::nullopt;
    if (!cursor.hasSelection()) {
        if (wholeBlock) {
            cursor.movePosition(QTextCursor::StartOfBlock);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        } else if (move == QTextCursor::EndOfBlock && cursor.atBlockEnd()) {
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        } else if (move != QTextCursor::NoMove) {
            cursor.movePosition(move, QTextCursor::KeepAnchor);
        }
    }
    return selectionOf(cursor);
}

void TranscriptTextView::keyPressEvent(QKeyEvent *event)
{
    if (!m_controller) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // In every mode through this view's own, which decide what is copied
    // and what may be undone.
    void (TranscriptTextView::*command)() = nullptr;
    if (event->matches(QKeySequence::Copy))
        command = &TranscriptTextView::copy;
    else if (event->matches(QKeySequence::Cut))
        command = &TranscriptTextView::cut;
    else if (isRedoKey(*event))
        command = &TranscriptTextView::redo;
    else if (event->matches(QKeySequence::Undo))
        command = &TranscriptTextView::undo;
    if (command) {
        (this->*command)();
        event->accept();
        return;
    }
    if (!m_editMode) {
        if (m_controller->handleTransportKey(*event))
            event->accept();
        else
            QTextEdit::keyPressEvent(event); // selection keys; the text is read-only
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_controller->setEditMode(false);
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier))
        || (event->key() == secondPlayKey && !(event->modifiers() & ~Qt::KeypadModifier))) {
        m_controller->player()->togglePlay();
        event->accept();
        return;
    }
    // Paste is gated where it inserts.
    if (event->matches(QKeySequence::Paste)) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (const std::optional<TextRange> range = rangeChangedByKey(*event)) {
        // A join takes away a break, never a translation line: it is one
        // with the translation shown or hidden.
        if (const std::optional<int> at = breakRemovedBy(*event, textCursor())) {
            // The join is its own undo step, opened where the break was.
            UserInputScope scope(m_controller, false);
            m_controller->joinParagraphs(*at);
            event->accept();
            return;
        }
        if (!shouldChangeText(*range)) {
            event->accept();
            return;
        }
        if (isTyping(*event)) {
            // A word typed is one undo step: its first key opens the step
            // (and takes the replaced text into it), the keys after it are
            // plain insertions, which Qt merges into the step before when
            // nothing else (such as a change of format) came between.
            QTextCursor cursor = textCursor();
            if (const std::optional<QTextCharFormat> replaced = replacedFormat(cursor)) {
                UserInputScope scope(m_controller, true, replaced);
                cursor.removeSelectedText();
                setTextCursor(cursor);
                presetTypingFormat(*replaced);
                QTextEdit::keyPressEvent(event);
                return;
            }
            if (startsWord(cursor)) {
                UserInputScope scope(m_controller);
                // Qt would merge the word into the typing before it.
                document()->appendUndoItem(new StepBoundary);
                presetTypingFormat();
                QTextEdit::keyPressEvent(event);
                return;
            }
            presetTypingFormat();
            UserInputScope scope(m_controller, false);
            QTextEdit::keyPressEvent(event);
            return;
        }
        UserInputScope scope(m_controller);
        QTextEdit::keyPressEvent(event);
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// A caret at the start of a paragraph, or after a space or line break.
bool TranscriptTextView::startsWord(const QTextCursor &cursor) const
{
    if (cursor.atBlockStart())
        return true;
    const QChar before = document()->characterAt(cursor.position() - 1);
    return before.isSpace() || before == QChar::LineSeparator || before == QChar::Nbsp;
}

// What is typed at the caret takes the typing format from the start: that
// of what it inherits (by default the format at the caret).
void TranscriptTextView::presetTypingFormat(const std::optional<QTextCharFormat> &inherited)
{
    const QTextCursor cursor = textCursor();
    if (!m_controller || cursor.hasSelection())
        return;
    const QTextCharFormat proposed = cursor.charFormat();
    const QTextCharFormat wanted = m_controller->typingFormat(inherited.value_or(proposed));
    if (wanted != proposed)
        setCurrentCharFormat(wanted);
}

// What text replacing the cursor's selection stands for: the format of the
// selection's first character (a paragraph break's is the next paragraph's
// character format); nothing without a selection.
std::optional<QTextCharFormat> TranscriptTextView::replacedFormat(const QTextCursor &cursor) const
{
    if (!cursor.hasSelection())
        return std::nullopt;
    const int index = cursor.selectionStart();
    const QTextBlock block = document()->findBlock(index);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(index))
            return it.fragment().charFormat();
    }
    return block.next().isValid() ? block.next().charFormat() : block.charFormat();
}

void TranscriptTextView::inputMethodEvent(QInputMethodEvent *event)
{
    // A composition that begins over a selection takes the selection away.
    const bool changes = !event->commitString().isEmpty() || event->replacementLength() > 0
                         || (textCursor().hasSelection() && !event->preeditString().isEmpty());
    if (!m_controller || !changes) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    const QTextCursor cursor = textCursor();
    TextRange range = selectionOf(cursor);
    if (!cursor.hasSelection() && event->replacementLength() > 0)
        range = {cursor.position() + event->replacementStart(), event->replacementLength()};
    if (!shouldChangeText(range)) {
        if (cursor.hasSelection()) {
            // Qt takes a selection away as soon as a composition shows.
            event->accept();
            return;
        }
        // Keep the composition on show, drop what it would commit.
        QInputMethodEvent composing(event->preeditString(), event->attributes());
        QTextEdit::inputMethodEvent(&composing);
        event->accept();
        return;
    }
    // Text committed over a selection, or where a composition began over
    // one, stands for what was selected.
    std::optional<QTextCharFormat> replaced = replacedFormat(cursor);
    if (!replaced && m_composingOver && m_composingOver->first == cursor.position())
        replaced = m_composingOver->second;
    // Where the input goes, before the change moves the cursor.
    const qsizetype at = cursor.selectionStart();
    {
        UserInputScope scope(m_controller, true, replaced);
        QTextEdit::inputMethodEvent(event);
        // Qt reports an input method's change over the whole paragraph.
        m_controller->noteInsertion({at + event->replacementStart(), event->commitString().size()});
    }
    // (Moving the caret forgets it.)
    if (event->commitString().isEmpty() && event->replacementLength() == 0 && replaced)
        m_composingOver = std::pair{at, *replaced};
}

bool TranscriptTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source && (source->hasText() || source->hasHtml());
}

// Paste (keys, menus, middle-click) and drops all end here.
void TranscriptTextView::insertFromMimeData(const QMimeData *source)
{
    const QString text = plainTextOf(source);
    if (text.isEmpty())
        return;
    QTextCursor cursor = textCursor();
    if (!shouldChangeText(selectionOf(cursor)))
        return;
    {
        UserInputScope scope(m_controller, true, replacedFormat(cursor));
        m_controller->insertPasted(cursor, text, source->data(TranscriptClip::mimeType));
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TranscriptTextView::dropEvent(QDropEvent *event)
{
    // Text is never moved by a drag: a drag of our own selection could only copy.
    if (event->source() == this || event->source() == viewport())
        event->setDropAction(Qt::CopyAction);
    QTextEdit::dropEvent(event);
}

void TranscriptTextView::copy()
{
    if (!m_controller || !textCursor().hasSelection())
        QTextEdit::copy();
    else if (m_editMode)
        copyPlainText(); // what is pasted back while correcting
    else
        m_controller->copyWithTimecode();
}

void TranscriptTextView::copyPlainText()
{
    m_controller->copyPlain(selectionOf(textCursor()));
}

void TranscriptTextView::cut()
{
    if (!m_editMode) {
        copy();
        return;
    }
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || !shouldChangeText(selectionOf(cursor), Change::Cut))
        return;
    if (!m_controller) {
        QTextEdit::cut();
        return;
    }
    m_controller->copyPlain(selectionOf(textCursor()), true);
    UserInputScope scope(m_controller);
    textCursor().removeSelectedText();
}

void TranscriptTextView::undo()
{
    undoRedo(false);
}

void TranscriptTextView::redo()
{
    undoRedo(true);
}

void TranscriptTextView::undoRedo(bool redo)
{
    if (!m_controller) {
        redo ? QTextEdit::redo() : QTextEdit::undo();
        return;
    }
    // A step that was tried and taken back leaves the view where it was.
    const int scroll = verticalScrollBar()->value();
    const bool changed = m_controller->undoRedo(redo, [this, redo] { redo ? QTextEdit::redo() : QTextEdit::undo(); });
    if (!changed)
        verticalScrollBar()->setValue(scroll);
}

bool TranscriptTextView::isRedoKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    return event.matches(QKeySequence::Redo) || (event.key() == Qt::Key_Y && mods == Qt::ControlModifier)
           || (event.key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier));
}

QString TranscriptTextView::editModeHint()
{
    return L::tr(QStringLiteral("Tapez pour corriger · Ctrl+Espace ou F5 : lecture"),
                 QStringLiteral("Type to correct · Ctrl+Space or F5: play"));
}

// --- Selection, search and reveal ---------------------------------------------

void TranscriptTextView::syncSelection()
{
    m_composingOver.reset();
    if (m_controller)
        m_controller->setTextSelection(selectionOf(textCursor()));
}

void TranscriptTextView::onSelectRequested(TextRange range)
{
    QTextCursor cursor(document());
    const int last = document()->characterCount() - 1;
    cursor.setPosition(int(std::clamp<qsizetype>(range.location, 0, last)));
    cursor.setPosition(int(std::clamp<qsizetype>(range.end(), 0, last)), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void TranscriptTextView::onRevealRequested(TextRange range)
{
    if (!scrollIntoView(range, 0))
        return;
    // A brief mark over it, so the eye finds it.
    m_flash = range;
    m_flashTimer.start();
    updateSearchSelections();
}

// --- Context menu -------------------------------------------------------------

QMenu *TranscriptTextView::createContextMenu(const QPoint &viewportPos)
{
    QMenu *menu = createStandardContextMenu(viewportPos + QPoint(0, int(scrollY())));
    auto reroute = [menu](const char *name, auto slot) {
        for (QAction *action : menu->actions()) {
            if (action->objectName() == QLatin1String(name)) {
                disconnect(action, &QAction::triggered, nullptr, nullptr);
                connect(action, &QAction::triggered, menu, slot);
            }
        }
    };
    reroute("edit-copy", [this] { copy(); });
    reroute("edit-cut", [this] { cut(); });
    reroute("edit-delete", [this] {
        QTextCursor cursor = textCursor();
        if (cursor.hasSelection() && shouldChangeText(selectionOf(cursor))) {
            UserInputScope scope(m_controller);
            cursor.removeSelectedText();
        }
    });
    if (!m_controller)
        return menu;

    const bool selected = textCursor().hasSelection();
    QAction *first = menu->actions().value(0);
    QAction *separator = first ? menu->insertSeparator(first) : menu->addSeparator();
    EditorController *controller = m_controller;
    const struct {
        QString text;
        std::function<void()> run;
    } items[] = {
        {L::tr(QStringLiteral("Surligner / retirer le surlignage"), QStringLiteral("Highlight / remove highlight")),
         [controller] { controller->toggleHighlight(); }},
        {L::tr(QStringLiteral("Copier avec timecode"), QStringLiteral("Copy with timecode")),
         [controller] { controller->copyWithTimecode(); }},
        {L::tr(QStringLiteral("Exporter le segment vidéo…"), QStringLiteral("Export video segment…")),
         [controller] { controller->exportClip(); }},
    };
    for (const auto &item : items) {
        auto *action = new QAction(item.text, menu);
        action->setEnabled(selected);
        connect(action, &QAction::triggered, controller, item.run);
        menu->insertAction(separator, action);
    }
    return menu;
}

QMenu *TranscriptTextView::createSpeakerMenu(int paragraph)
{
    if (!m_controller)
        return nullptr;
    const std::optional<MediaItem> item = m_controller->media();
    const QList<ParaInfo> &paragraphs = m_controller->maps().paragraphs;
    if (!item || paragraph < 0 || paragraph >= paragraphs.size())
        return nullptr;
    auto *menu = new QMenu(this);
    QAction *title = menu->addAction(L::tr(QStringLiteral("Attribuer ce paragraphe à :"),
                                           QStringLiteral("Assign this paragraph to:")));
    title->setEnabled(false);
    EditorController *controller = m_controller;
    const QString current = paragraphs[paragraph].speakerID;
    for (const Speaker &speaker : item->speakers) {
        QString text = speaker.shownName();
        QAction *action = menu->addAction(text.replace(QLatin1Char('&'), QLatin1String("&&")));
        action->setCheckable(true);
        action->setChecked(speaker.id == current);
        connect(action, &QAction::triggered, controller,
                [controller, paragraph, id = speaker.id] { controller->setSpeaker(paragraph, id); });
    }
    menu->addSeparator();
    connect(menu->addAction(L::tr(QStringLiteral("Nouveau locuteur"), QStringLiteral("New speaker"))),
            &QAction::triggered, controller, [controller, paragraph] { controller->assignNewSpeaker(paragraph); });
    connect(menu->addAction(L::tr(QStringLiteral("Lire à partir d'ici"), QStringLiteral("Play from here"))),
            &QAction::triggered, controller, [controller, paragraph] { controller->playFromParagraph(paragraph); });
    return menu;
}

void TranscriptTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(event->pos());
    menu->exec(event->globalPos());
    delete menu;
}

// --- Clicks -------------------------------------------------------------------

void TranscriptTextView::mousePressEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (event->button() == Qt::LeftButton && pos.x() < kClickSpill) {
        // Just right of the divider still counts as the gutter.
        m_gutterPress = true;
        event->accept();
        gutterClicked(pos.y(), event->globalPosition().toPoint());
        return;
    }
    m_gutterPress = false;
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier)) {
        // Pressing on the selection would start a drag, which may move text
        // past the gate: start a new selection instead.
        QTextCursor cursor = textCursor();
        if (cursor.hasSelection()) {
            const int at = cursorForPosition(pos.toPoint()).position();
            if (at >= cursor.selectionStart() && at <= cursor.selectionEnd()) {
                cursor.clearSelection();
                setTextCursor(cursor);
            }
        }
    }
    QTextEdit::mousePressEvent(event);
}

void TranscriptTextView::gutterClicked(qreal y, const QPoint &globalPos)
{
    // The caret and the selection stay.
    if (!m_controller)
        return;
    // The paragraph map must describe the text as it is now.
    m_controller->flushPendingRebuild();
    if (const std::optional<int> paragraph = paragraphIndexAtY(y)) {
        emit speakerMenuRequested(*paragraph, globalPos);
        if (QMenu *menu = createSpeakerMenu(*paragraph)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(globalPos);
        }
    }
}

void TranscriptTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_gutterPress) {
        m_gutterPress = false;
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        seekToCaret();
}

void TranscriptTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->position().x() < kClickSpill) {
        event->accept();
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

// A plain click seeks to the word at the caret (the first word before it
// all, the last after it all); a selection seeks nothing.
void TranscriptTextView::seekToCaret()
{
    if (!m_controller || textCursor().hasSelection())
        return;
    m_controller->refreshMaps();
    const qsizetype caret = textCursor().position();
    // On a translation line: the start of its sentence, not the next word.
    if (const std::optional<double> start = m_controller->translationStartAt(caret)) {
        m_controller->player()->seek(*start, true);
        return;
    }
    const QList<WordRef> &words = m_controller->maps().words;
    if (words.isEmpty())
        return;
    auto after = std::upper_bound(words.cbegin(), words.cend(), caret,
                                  [](qsizetype c, const WordRef &w) { return c < w.range.location; });
    const qsizetype index = after == words.cbegin() ? 0 : (after - words.cbegin()) - 1;
    m_controller->player()->seek(words[index].start, true);
}

// --- Geometry -----------------------------------------------------------------

qreal TranscriptTextView::scrollY() const
{
    return verticalScrollBar()->value();
}

QList<QRectF> TranscriptTextView::rangeRects(TextRange range) const
{
    QList<QRectF> rects;
    const QTextDocument *doc = document();
    for (QTextBlock block = doc->findBlock(int(range.location)); block.isValid(); block = block.next()) {
        const qsizetype blockStart = block.position();
        if (blockStart > range.end() || (blockStart == range.end() && range.length > 0))
            break;
        doc->documentLayout()->blockBoundingRect(block); // lays the block out
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        const QPointF origin = layoutOrigin(doc, block);
        const int from = int(std::max<qsizetype>(range.location - blockStart, 0));
        const int to = int(std::min<qsizetype>(range.end() - blockStart, block.length() - 1));
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = line.textStart();
            const int lineEnd = lineStart + line.textLength();
            if (lineEnd < from || (lineEnd == from && from < to))
                continue;
            if (lineStart > to || (lineStart == to && from < to))
                break;
            const qreal x1 = line.cursorToX(std::max(from, lineStart));
            const qreal x2 = line.cursorToX(std::min(to, lineEnd));
            rects.append(QRectF(origin.x() + x1, origin.y() + line.y(), x2 - x1, line.ascent() + line.descent()));
        }
    }
    return rects;
}

// The glyph box of a paragraph's lines, in content coordinates.
QRectF TranscriptTextView::paragraphLines(const ParaInfo &paragraph) const
{
    const QTextBlock block = document()->findBlock(int(paragraph.range.location));
    if (!block.isValid())
        return {};
    document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    const QPointF origin = layoutOrigin(document(), block);
    const QTextLine first = layout->lineAt(0);
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    const qreal top = origin.y() + first.y();
    const qreal bottom = origin.y() + last.y() + last.ascent() + last.descent();
    return QRectF(origin.x(), top, layout->boundingRect().width(), bottom - top);
}

std::optional<int> TranscriptTextView::paragraphIndexAtY(qreal y) const
{
    if (!m_controller)
        return std::nullopt;
    const qreal contentY = y + scrollY();
    const QList<ParaInfo> &paragraphs = m_controller->maps().paragraphs;
    for (int i = 0; i < paragraphs.size(); ++i) {
        const QRectF box = paragraphLines(paragraphs[i]);
        if (box.isNull())
            continue;
        if (box.top() - kHitAbove > contentY)
            break; // paragraphs only go down from here
        if (contentY <= box.bottom() + kHitBelow)
            return i;
    }
    return std::nullopt;
}

void TranscriptTextView::onScrollRequested(TextRange word)
{
    scrollIntoView(word, kScrollBottomBand);
}

// When the range's lines reach above the visible area, or lower than
// bottomBand above its bottom, scrolls them to 30 % of the height from the
// top. False when the range has no lines.
bool TranscriptTextView::scrollIntoView(TextRange range, qreal bottomBand)
{
    const QList<QRectF> rects = rangeRects(range);
    if (rects.isEmpty())
        return false;
    QRectF box;
    for (const QRectF &r : rects)
        box = box.united(r);
    const qreal top = scrollY();
    const qreal height = viewport()->height();
    if (box.bottom() > top + height - bottomBand || box.top() < top)
        verticalScrollBar()->setValue(int(std::max(box.top() - kScrollTopShare * height, 0.0)));
    return true;
}

// --- Look -----------------------------------------------------------------------

void TranscriptTextView::applyEditMode(bool on)
{
    m_editMode = on;
    setTextInteractionFlags(on ? Qt::TextEditorInteraction
                               : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAttribute(Qt::WA_InputMethodEnabled, on);
    setCursorWidth(on ? 2 : 0); // no caret outside edit mode
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, on ? Theme::primary() : Theme::text());
    setPalette(palette);
    if (on && window()->isVisible())
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

void TranscriptTextView::applyTheme()
{
    m_themeDark = Theme::isDark();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Theme::surface());
    palette.setColor(QPalette::Text, m_editMode ? Theme::primary() : Theme::text());
    palette.setColor(QPalette::Highlight, Theme::selection());
    palette.setColor(QPalette::HighlightedText, Theme::text());
    setPalette(palette);
    if (m_controller)
        m_controller->setTextStyle(styleFromTheme());
}

void TranscriptTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    const QRect inside = contentsRect();
    m_gutter->setGeometry(inside.left(), inside.top(), m_gutterWidth, viewport()->height());
    updateSearchSelections();
}

void TranscriptTextView::setSideWidth(int width)
{
    const int spare = std::clamp(width - fullGutter, 0, int(textRight) - leastTextRight);
    const int gutter = std::clamp(width - spare, leastGutterWidth(), fullGutter);
    if (gutter == m_gutterWidth && spare == m_rightSpare)
        return;
    m_gutterWidth = gutter;
    m_rightSpare = spare;
    setViewportMargins(gutter, 0, spare, 0);
    const QRect inside = contentsRect();
    m_gutter->setGeometry(inside.left(), inside.top(), gutter, viewport()->height());
    m_gutter->update();
}

int TranscriptTextView::widthFor(int sides, int text) const
{
    return sides + int(kTextGap) + text + leastTextRight + verticalScrollBar()->sizeHint().width();
}

int TranscriptTextView::leastGutterWidth() const
{
    const qreal timecode = QFontMetricsF(Font::mono(11)).horizontalAdvance(QStringLiteral("00:00:00:00"));
    return int(std::ceil(kLeastNameX + timecode + kNameToDivider)) + 1;
}

// The gutter follows the text's layout: a paragraph that moves takes its label along.
void TranscriptTextView::followLayout()
{
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, m_gutter, qOverload<>(&QWidget::update),
            Qt::UniqueConnection);
}

void TranscriptTextView::showEvent(QShowEvent *event)
{
    QTextEdit::showEvent(event);
    if (m_controller)
        EditorKeyMonitor::install(m_controller, this);
}

void TranscriptTextView::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    // Either event may carry a change of appearance, depending on how the
    // palette reached the view; the view's own palette changes are not one.
    const bool paletteEvent = event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange;
    if (paletteEvent && Theme::isDark() != m_themeDark)
        applyTheme();
}

void TranscriptTextView::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    paintUnderlines(painter);
}

void TranscriptTextView::paintUnderlines(QPainter &painter)
{
    if (!m_controller)
        return;
    const qsizetype length = document()->characterCount() - 1;
    const auto underline = [&](const std::optional<TextRange> &range, const QColor &colour) {
        if (!range || range->end() > length)
            return;
        for (const QRectF &r : rangeRects(*range))
            painter.fillRect(QRectF(r.left(), r.bottom() - scrollY(), r.width(), 2), colour);
    };
    underline(m_controller->currentTranslatedWord(), Theme::translation());
    underline(m_controller->currentWord(), Theme::primary());
}

// The search colours, and the brief mark of a revealed range, as extra
// selections (drawn over a highlight's background, never in the document),
// made only for what is on screen so that a frequent word costs nothing.
void TranscriptTextView::updateSearchSelections()
{
    if (!m_controller)
        return;
    QList<ExtraSelection> selections;
    const qsizetype length = document()->characterCount() - 1;
    const auto add = [&](TextRange range, const QColor &colour) {
        if (range.end() > length)
            return;
        ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(int(range.location));
        selection.cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        selection.format.setBackground(colour);
        selections.append(selection);
    };
    const QList<TextRange> &matches = m_controller->searchMatches();
    if (!matches.isEmpty()) {
        const qsizetype first = cursorForPosition(QPoint(0, 0)).position();
        const qsizetype last = cursorForPosition(viewport()->rect().bottomRight()).position();
        auto it = std::lower_bound(matches.cbegin(), matches.cend(), first,
                                   [](const TextRange &m, qsizetype at) { return m.end() < at; });
        for (; it != matches.cend() && it->location <= last; ++it) {
            const bool current = (it - matches.cbegin()) == m_controller->searchIndex();
            add(*it, current ? Theme::searchCurrent() : Theme::search());
        }
    }
    if (m_flash)
        add(*m_flash, Theme::searchCurrent());
    if (!selections.isEmpty() || !extraSelections().isEmpty())
        setExtraSelections(selections);
}

void TranscriptTextView::paintGutter(QPainter &painter, const QRect &exposed)
{
    if (!m_controller)
        return;
    const QFont nameFont = Theme::font(13, QFont::Bold);
    const QFont timecodeFont = Font::mono(11);
    const QFontMetricsF nameMetrics(nameFont);
    const qreal scroll = scrollY();
    // A narrow gutter moves the names left first, then shortens them.
    const qreal nameRight = m_gutterWidth - 1 - kNameToDivider;
    const qreal nameX = std::clamp(nameRight - kNameWidth, kLeastNameX, kNameX);
    const qreal nameWidth = nameRight - nameX;
    for (const ParaInfo &paragraph : m_controller->maps().paragraphs) {
        if (paragraph.range.length < 1)
            continue;
        const QRectF lines = paragraphLines(paragraph);
        if (lines.isNull())
            continue;
        const qreal top = lines.top() - scroll;
        if (top > exposed.bottom() + 40)
            break;
        if (top + 60 < exposed.top())
            continue;
        const std::optional<Speaker> speaker = m_controller->speaker(paragraph.speakerID);
        const QString name = speaker ? speaker->name : paragraph.speakerID;
        const QColor colour = Theme::speakerColor(speaker ? int(speaker->colorIndex) : 0);
        painter.setFont(nameFont);
        painter.setPen(colour);
        painter.drawText(QRectF(nameX, top + kNameDown, nameWidth, kNameHeight), Qt::AlignLeft | Qt::AlignTop,
                         nameMetrics.elidedText(name, Qt::ElideRight, nameWidth));
        painter.setFont(timecodeFont);
        painter.setPen(Theme::muted());
        painter.drawText(QRectF(nameX, top + kTimecodeDown, nameWidth, 16), Qt::AlignLeft | Qt::AlignTop,
                         m_controller->timecode(paragraph.start));
    }
}
