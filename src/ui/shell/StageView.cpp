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
    p.setBrush(m_state == StageState::Done     ? Theme::success()
               : m_state == StageState::Active ? Theme::primary()
                                               : Theme::border());
    p.drawEllipse(QRectF(rect()));
    if (m_state == StageState::Done) {
        Icons::paint(p, QRectF(rect()), QStringLiteral("checkmark"), 12, Qt::white);
        return;
    }
    p.setFont(Font::lato(12, QFont::Bold));
    p.setPen(m_state == StageState::Active ? QColor(Qt::white) : Theme::text2());
    p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}

StageView::StageView(int number, QWidget *parent)
    : QWidget(parent), m_number(number), m_indicator(new StageIndicator(number)),
      m_title(new TextLabel(stageTitle(number), Font::lato(15), Theme::text2)),
      m_percent(new TextLabel(QString(), percentFont(), Theme::primary)), m_spinner(new Spinner(16)),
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

    auto *barLine = new QHBoxLayout(m_barRow);
    barLine->setContentsMargins(38, 0, 0, 0);
    barLine->addWidget(m_bar);
    v->addWidget(m_barRow);
    display(StageState::Pending, 0);
}

void StageView::display(StageState state, double progress)
{
    m_state = state;
    const bool active = state == StageState::Active;
    const bool measured = m_number < 3; // stage 3 has no measure of its own
    m_indicator->setState(state);
    m_title->setFont(Font::lato(15, active ? QFont::Bold : QFont::Normal));
    m_title->setColor(active ? Theme::text : Theme::text2);
    m_percent->setText(QStringLiteral("%1 %").arg(progressPercent(progress)));
    m_percent->setVisible(active && measured);
    m_spinner->setVisible(active && !measured);
    m_bar->setValue(progress);
    m_barRow->setVisible(active && measured);
}

QString StageView::titleText() const
{
    return m_title->text();
}

bool StageView::isTitleBold() const
{
    return m_title->font().bold();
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
