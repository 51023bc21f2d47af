#include "ui/editor/SpeakersTab.h"

#include "base/L.h"
#include "base/Settings.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"
#include "model/TextBlank.h"
#include "ui/kit/Kit.h"
#include "ui/shell/TextLabel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

class ColourDot : public QWidget
{
public:
    explicit ColourDot(qint64 index) : m_index(index) { setFixedSize(12, 12); }
    void setIndex(qint64 index)
    {
        m_index = index;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::speakerColor(int(m_index & 7)));
        p.drawEllipse(rect());
    }

private:
    qint64 m_index;
};

QString countText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" ¶");
}

} // namespace

namespace {

// A row edits the name as shown: a default name left as it was is not
// stored again in the interface language.
Speaker asShown(Speaker speaker)
{
    speaker.name = speaker.shownName();
    return speaker;
}

} // namespace

SpeakerRow::SpeakerRow(const Speaker &speaker, qsizetype count, QWidget *parent)
    : QWidget(parent), m_speaker(asShown(speaker))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(10);
    row->addWidget(new ColourDot(speaker.colorIndex));
    m_name = new QLineEdit(m_speaker.name, this);
    // A long name shows its start: the field scrolls to where the caret is.
    m_name->setCursorPosition(0);
    m_name->setFrame(false);
    m_name->setFont(Font::lato(14, QFont::Bold));
    m_name->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = m_name->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_name->setPalette(palette);
    row->addWidget(m_name, 1);
    m_count = new TextLabel(countText(count), Font::lato(11), Theme::muted, this);
    row->addWidget(m_count);

    // Each store of a name writes the project: once typing pauses, not at
    // every key.
    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    m_pause->setInterval(saveDelayMs);
    connect(m_pause, &QTimer::timeout, this, &SpeakerRow::commitPending);
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (isNewName(text))
            m_pause->start();
        else
            m_pause->stop();
    });
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        m_pause->stop();
        // A speaker keeps a name: an emptied field gives back the stored one.
        if (isNewName(m_name->text()))
            emit renamed(m_speaker.id, TextBlank::trimmed(m_name->text()));
        keepStoredNameIfEmpty();
    });
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        if (m_pause->isActive())
            commitPending();
        keepStoredNameIfEmpty();
    });
    m_name->installEventFilter(this);
}

bool SpeakerRow::isNewName(const QString &text) const
{
    // Stored trimmed: the blanks typed around a name are no part of it.
    const QString name = TextBlank::trimmed(text);
    return !name.isEmpty() && name != m_speaker.name;
}

void SpeakerRow::commitPending()
{
    m_pause->stop();
    if (isNewName(m_name->text()))
        emit renamed(m_speaker.id, TextBlank::trimmed(m_name->text()));
}

void SpeakerRow::keepStoredNameIfEmpty()
{
    // A blank field, or the stored name with spaces around it, shows the
    // name as stored.
    if (TextBlank::trimmed(m_name->text()) == m_speaker.name || TextBlank::trimmed(m_name->text()).isEmpty()) {
        m_name->setText(m_speaker.name);
        if (!m_name->hasFocus()) // left: from its start
            m_name->setCursorPosition(0);
    }
}

void SpeakerRow::update(const Speaker &speaker, qsizetype count)
{
    m_speaker = asShown(speaker);
    findChild<ColourDot *>()->setIndex(speaker.colorIndex);
    m_count->setText(countText(count));
}

bool SpeakerRow::eventFilter(QObject *watched, QEvent *event)
{
    // Once the field is left for another, the name reads from its start
    // again; a menu or another window over it leaves the caret where it is.
    // Given the focus other than by a click, the field takes typing at the
    // name's end, as a field whose caret was never moved does.
    if (watched == m_name && (event->type() == QEvent::FocusOut || event->type() == QEvent::FocusIn)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool covered = reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
        if (event->type() == QEvent::FocusOut && !covered)
            m_name->setCursorPosition(0);
        else if (event->type() == QEvent::FocusIn && !covered && reason != Qt::MouseFocusReason)
            m_name->setCursorPosition(int(m_name->text().size()));
    }
    return QWidget::eventFilter(watched, event);
}

void SpeakerRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.strokePath(path, QPen(Theme::border(), 1));
}

namespace {
constexpr int rowSpacing = 10;
}

SpeakersTab::SpeakersTab(const EditorContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(10);
    auto *help = new TextLabel(
        L::tr(QStringLiteral("Cliquez sur un nom pour le modifier. Cliquez sur l'étiquette d'un paragraphe dans le "
                             "texte pour changer son locuteur."),
              QStringLiteral("Click a name to edit it. Click a paragraph's label in the text to change its speaker.")),
        Font::lato(12), Theme::muted, this);
    help->setWordWrap(true);
    column->addWidget(help);
    m_list = new QWidget(this);
    m_list->installEventFilter(this);
    column->addWidget(m_list);
    // Every row is as tall as this one.
    {
        SpeakerRow sample(Speaker{}, 0);
        sample.ensurePolished();
        m_rowHeight = sample.sizeHint().height();
    }

    Settings *settings = &m_context.settings;
    const auto checkbox = [this, settings, column](const QString &text, const QString &key, bool fallback) {
        auto *box = new QCheckBox(text, this);
        box->setFont(Font::lato(12));
        Kit::setTextColor(box, Theme::text2());
        box->setChecked(settings->boolean(key, fallback));
        // Written at each click; read again at each refresh (the settings window sets them too).
        connect(box, &QCheckBox::clicked, this, [settings, key](bool on) { settings->setValue(key, on); });
        column->addWidget(box);
        return box;
    };
    column->addSpacing(6);
    m_copySpeaker = checkbox(L::tr(QStringLiteral("Inclure le nom du locuteur dans les copies"),
                                   QStringLiteral("Include speaker name when copying")),
                             QStringLiteral("copySpeaker"), true);
    m_copyFileName = checkbox(L::tr(QStringLiteral("Inclure le nom du fichier dans les copies"),
                                    QStringLiteral("Include file name when copying")),
                              QStringLiteral("copyFileName"), false);
    column->addStretch(1);
    connect(&m_context.store, &ProjectStore::mediaChanged, this, [this](const QUuid &project, const QUuid &media) {
        if (project == m_context.project && media == m_context.media)
            refresh();
    });
    connect(&m_context.settings, &Settings::changed, this, [this](const QString &key) {
        if (key == QLatin1String("copySpeaker") || key == QLatin1String("copyFileName"))
            refresh();
    });
    refresh();
}

SpeakersTab::~SpeakersTab()
{
    for (SpeakerRow *row : std::as_const(m_byId))
        row->commitPending();
}

QHash<QString, qsizetype> SpeakersTab::paragraphCounts(const MediaItem &item)
{
    QHash<QString, qsizetype> counts;
    if (item.transcript)
        for (const Paragraph &p : item.transcript->paragraphs)
            ++counts[p.speakerID];
    return counts;
}

QList<SpeakerRow *> SpeakersTab::rows() const
{
    QList<SpeakerRow *> out = m_byId.values();
    std::sort(out.begin(), out.end(),
              [this](SpeakerRow *a, SpeakerRow *b) { return m_place.value(a->speakerId()) < m_place.value(b->speakerId()); });
    return out;
}

int SpeakersTab::pitch() const
{
    return m_rowHeight + rowSpacing;
}

void SpeakersTab::refresh()
{
    const std::optional<MediaItem> item = m_context.item();
    m_counts = item ? paragraphCounts(*item) : QHash<QString, qsizetype>{};
    m_order.clear();
    m_place.clear();
    if (item) {
        m_order.reserve(item->speakers.size());
        m_place.reserve(item->speakers.size());
        for (const Speaker &s : item->speakers)
            if (!m_place.contains(s.id)) { // one row per id
                m_place.insert(s.id, m_order.size());
                m_order.append(s);
            }
    }
    // The rows that stay take the stored record; the others go.
    for (auto it = m_byId.begin(); it != m_byId.end();) {
        const auto place = m_place.constFind(it.key());
        if (place == m_place.cend()) {
            dropRow(it.value());
            it = m_byId.erase(it);
            continue;
        }
        it.value()->update(m_order.at(*place), m_counts.value(it.key()));
        ++it;
    }
    // As tall as every row would be: the scroll bar spans the whole list.
    const qint64 height = m_order.isEmpty() ? 0 : qint64(m_order.size()) * pitch() - rowSpacing;
    m_list->setFixedHeight(int(std::min<qint64>(height, QWIDGETSIZE_MAX)));
    m_list->setVisible(!m_order.isEmpty());
    placeRows();
    m_copySpeaker->setChecked(m_context.settings.boolean(QStringLiteral("copySpeaker"), true));
    m_copyFileName->setChecked(m_context.settings.boolean(QStringLiteral("copyFileName"), false));
}

void SpeakersTab::dropRow(SpeakerRow *row)
{
    row->commitPending();
    row->hide();
    row->deleteLater(); // may be in the middle of its own signal
}

void SpeakersTab::placeRows()
{
    const qsizetype count = m_order.size();
    qsizetype first = 0;
    qsizetype end = std::min<qsizetype>(count, rowsBeforeShown);
    if (isVisible()) {
        // The part of the list in view, and a view's height on either side.
        const QRect seen = visibleRegion().boundingRect().translated(-m_list->pos());
        first = end = 0;
        if (!seen.isEmpty() && count > 0) {
            const qint64 margin = seen.height();
            first = std::clamp<qint64>((qint64(seen.top()) - margin) / pitch(), 0, count);
            end = std::clamp<qint64>((qint64(seen.bottom()) + margin) / pitch() + 1, first, count);
        }
    }
    for (auto it = m_byId.begin(); it != m_byId.end();) {
        const qsizetype place = m_place.value(it.key());
        // The row whose name is being typed stays, in view or not.
        if ((place < first || place >= end) && window()->focusWidget() != it.value()->nameField()) {
            dropRow(it.value());
            it = m_byId.erase(it);
        } else {
            ++it;
        }
    }
    const int width = m_list->width();
    const auto put = [&](SpeakerRow *row, qsizetype place) {
        row->setGeometry(0, int(place * pitch()), width, m_rowHeight);
    };
    for (qsizetype i = first; i < end; ++i) {
        const Speaker &s = m_order.at(i);
        SpeakerRow *row = m_byId.value(s.id);
        if (!row) {
            row = new SpeakerRow(s, m_counts.value(s.id), m_list);
            // Into this tab's item, even once the editor shows another one.
            connect(row, &SpeakerRow::renamed, this, [this](const QString &id, const QString &name) {
                m_context.editor.renameSpeaker(m_context.project, m_context.media, id, name);
            });
            m_byId.insert(s.id, row);
            put(row, i);
            row->show();
        } else {
            put(row, i);
        }
    }
    for (SpeakerRow *row : std::as_const(m_byId)) // the one being typed, out of view
        put(row, m_place.value(row->speakerId()));
}

bool SpeakersTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::Resize)
        placeRows();
    return QWidget::eventFilter(watched, event);
}

void SpeakersTab::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeRows();
}

void SpeakersTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeRows();
}

void SpeakersTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeRows();
}
// A notch of the wheel moves the list as many rows as in any list; the
// scrolling area's own step, made for text, is about a fifth more than a row.
void SpeakersTab::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = nullptr;
    for (QWidget *up = parentWidget(); up && !bar; up = up->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up))
            bar = area->verticalScrollBar();
    // A touchpad's pixels, a turn with a modifier or sideways: as everywhere.
    if (!bar || !event->pixelDelta().isNull() || event->modifiers() != Qt::NoModifier
        || event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    m_wheelRest += event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * pitch();
    const int move = int(m_wheelRest);
    m_wheelRest -= move;
    const int before = bar->value();
    bar->setValue(before - move);
    // At an end of the list the turn goes on to what holds the panel.
    event->setAccepted(move == 0 || bar->value() != before);
}

void SpeakersTab::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The check boxes' colour follows a change of appearance.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        for (QCheckBox *box : {m_copySpeaker, m_copyFileName})
            if (box && box->palette().color(QPalette::WindowText) != Theme::text2())
                Kit::setTextColor(box, Theme::text2());
}
