/*
 * Shows one numbered stage of a media item's processing: a StageIndicator circle, a title, a note
 * for its cause, and either a percentage with a bar or a spinner. display(media) resolves which
 * stage this number means for the item, hides the whole view when the run has no such stage, and
 * picks the measured or spinner form. It then hands state, progress and note to the second
 * display(), which restyles every part. Only an active stage shows a progress widget, and the
 * note's minimum height is recomputed from the view's width on each display and resize.
 */
#include "ui/shell/StageView.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"
#include "ui/shell/Progress.h"
#include "ui/shell/TextLabel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QFont percentFont()
{
    // A monospaced face keeps each digit the same width, so the label does not shift as the
    // percentage changes.
    return Font::mono(13, QFont::Medium);
}

} // namespace

StageIndicator::StageIndicator(int number, QWidget *parent) : QWidget(parent), m_number(number)
{
    setFixedSize(26, 26);
}

void StageIndicator::setState(StageState state)
{
    m_state = state;
    update();
}

void StageIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The colour is tested in order Done, Failed, Active; Pending and any other state get the grey
    // border colour.
    p.setBrush(m_state == StageState::Done     ? Theme::success()
               : m_state == StageState::Failed ? Theme::orange()
               : m_state == StageState::Active ? Theme::primary()
                                               : Theme::border());
    p.drawEllipse(QRectF(rect()));
    // Done and Failed draw a white mark in place of the number and return early; only the
    // remaining states draw the number, white on the accent when active and text2 on grey
    // otherwise.
    if (m_state == StageState::Done) {
        Icons::paint(p, QRectF(rect()), QStringLiteral("checkmark"), 12, Qt::white);
        return;
    }
    if (m_state == StageState::Failed) {
        p.setFont(Font::lato(14, QFont::Bold));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("!"));
        return;
    }
    p.setFont(Font::lato(12, QFont::Bold));
    p.setPen(m_state == StageState::Active ? QColor(Qt::white) : Theme::text2());
    p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}

// m_measured starts true for numbers below stageCount, and the title comes from an empty
// MediaItem; display(media) overwrites both once a real item is known.
StageView::StageView(int number, QWidget *parent)
    : QWidget(parent), m_number(number), m_measured(number < stageCount), m_indicator(new StageIndicator(number)),
      m_title(new TextLabel(stageTitle(number, MediaItem()), Font::lato(15), Theme::text2)),
      m_note(new TextLabel(QString(), Font::lato(12), Theme::text2)), m_percent(new TextLabel(QString(), percentFont(), Theme::primary)), m_spinner(new Spinner(16)),
      m_barRow(new QWidget), m_bar(new ProgressLine)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_indicator);
    m_title->setWordWrap(true);
    row->addWidget(m_title, 1);
    row->addWidget(m_percent);
    row->addWidget(m_spinner);
    v->addLayout(row);

    // Under the title, past the circle, as the bar is.
    m_note->setObjectName(QStringLiteral("stageNote"));
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The 38-pixel indent is the 26-pixel circle plus the row's 12-pixel spacing, so the note and
    // the bar line up under the title.
    m_note->setContentsMargins(38, 0, 0, 0);
    v->addWidget(m_note);

    auto *barLine = new QHBoxLayout(m_barRow);
    barLine->setContentsMargins(38, 0, 0, 0);
    barLine->addWidget(m_bar);
    v->addWidget(m_barRow);
    // Starting as Pending with progress 0 hides the percentage, bar and spinner and leaves the
    // note empty.
    display(StageState::Pending, 0);
}

void StageView::display(const MediaItem &media)
{
    // stageAt gives nullopt for a number past the item's run.
    const std::optional<Stage> stage = stageAt(m_number, media);
    // A run with fewer stages has no such one.
    setVisible(stage.has_value());
    // The working audio taken from the proxy has no measure either.
    m_measured = stage == Stage::Proxy || stage == Stage::Transcription;
    m_title->setText(stageTitle(m_number, media));
    // m_measured is set before this call because the inner display() reads it to choose between
    // bar and spinner.
    display(stageState(m_number, media), stageProgress(m_number, media), stageNote(m_number, media));
    // The whole cause, where the note shows its first line.
    setToolTip(m_state == StageState::Failed && stage == Stage::Speakers ? speakerFailure(media).value_or(QString())
                                                                          : QString());
}

void StageView::display(StageState state, double progress, const QString &note)
{
    // The state is stored first because display(media) reads m_state right after this returns to
    // decide the tooltip.
    m_state = state;
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    // fitNote runs after setText so the minimum height matches the new note, and shrinks to 0 when
    // the note is empty.
    fitNote();
    const bool active = state == StageState::Active;
    const bool measured = m_measured;
    m_indicator->setState(state);
    m_title->setFont(Font::lato(15, active ? QFont::Bold : QFont::Normal));
    m_title->setColor(active ? Theme::text : Theme::text2);
    // The text is set even while hidden; only visibility depends on the state.
    m_percent->setText(QStringLiteral("%1 %").arg(progressPercent(progress)));
    // Active and measured shows the percentage and bar, active and unmeasured shows only the
    // spinner, and any other state shows none of the three; an active Speakers stage, for example,
    // gets the spinner alone.
    m_percent->setVisible(active && measured);
    m_spinner->setVisible(active && !measured);
    m_bar->setValue(progress);
    m_barRow->setVisible(active && measured);
}

void StageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width changes how many lines the wrapped note takes, so its height is recomputed after
    // the base handling.
    fitNote();
}

void StageView::fitNote()
{
    // The card sizes itself from its parts' hints, which know nothing of a
    // wrapped line's width: the note asks for its lines at the stage's width.
    m_note->setMinimumHeight(m_note->text().isEmpty() ? 0 : m_note->heightForWidth(width()));
}

QString StageView::titleText() const
{
    return m_title->text();
}

bool StageView::isTitleBold() const
{
    return m_title->font().bold();
}

std::optional<QString> StageView::noteText() const
{
    // isHidden reflects the part's own hidden flag, so these accessors answer correctly even while
    // the stage view itself is not on screen.
    if (m_note->isHidden())
        return std::nullopt;
    return m_note->text();
}

std::optional<QString> StageView::percentText() const
{
    if (m_percent->isHidden())
        return std::nullopt;
    return m_percent->text();
}

bool StageView::isBarShown() const
{
    return !m_barRow->isHidden();
}

double StageView::barValue() const
{
    return m_bar->value();
}

bool StageView::isSpinnerShown() const
{
    return !m_spinner->isHidden();
}
