/*
 * Builds the project's media table: a heading row, one row widget per media item, and a scrolling
 * list that makes rows only near the view. The column widths in MediaTable are shared by
 * headings() and every ProjectMediaRow, so headings and cells line up. ProjectMediaRow::display
 * fills every cell from a MediaItem; its status cell switches between a badge (failed or ready)
 * and a progress bar with text. MediaRowList keeps the items, a canvas as tall as all the rows,
 * and a map from item index to made row. place() moves rows that leave the range around the view
 * into a spare list, and makes or reuses rows for the indices that enter it, setting each at its
 * index times pitch().
 */
#include "ui/shell/ProjectMediaRow.h"

#include "app/StatusText.h"
#include "base/L.h"
#include "model/FrameRateLabel.h"
#include "model/Languages.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/shell/Progress.h"
#include "ui/shell/RowButton.h"
#include "ui/shell/TextLabel.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The icon tile: the kind of file on a light tint of the accent.
QWidget *tile(SymbolView *symbol)
{
    auto *box = new FillBox({Theme::primary, 0.1, std::nullopt, 1.0, 0, 8});
    box->setFixedSize(36, 36);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(symbol, 0, Qt::AlignCenter);
    return box;
}

// The status cell's progress bar and the space after it.
constexpr int kStatusBar = 70;
// Used both by buildStatusCell and by statusWidth, so the measured width matches the cell as
// built.
constexpr int kStatusGap = 8;

// A column of fixed width; a small gap keeps a cut text off the next column.
QWidget *fixedCell(QWidget *content, int width, int gap = 8)
{
    auto *cell = new QWidget;
    cell->setFixedWidth(width);
    auto *l = new QHBoxLayout(cell);
    // The gap is a right margin inside the fixed width, so the content gets width minus gap; the
    // status cell is given 0.
    l->setContentsMargins(0, 0, gap, 0);
    l->addWidget(content);
    return cell;
}

QFont rowTimecodeFont()
{
    return Font::mono(12, QFont::Medium);
}

// A transcript whose speaker detection failed: there, but not as asked.
QString speakersFailedBadge()
{
    return L::tr(QStringLiteral("Transcrit · locuteurs : échec"), QStringLiteral("Transcribed · speakers failed"));
}

TextLabel *plainCell()
{
    auto *label = new TextLabel(QString(), Font::lato(13), Theme::text2);
    label->setElide(Qt::ElideRight);
    return label;
}

} // namespace

namespace MediaTable {

QWidget *headings()
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(20, 12, 20, 12);
    h->setSpacing(0);
    auto heading = [](const QString &text) {
        auto *label = new TextLabel(text, Font::lato(11, QFont::Bold), Theme::muted);
        label->setKerning(0.6);
        // Room for the accents of capitals ("DURÉE") above the cap height.
        label->setMinimumHeight(label->fontMetrics().height() + 4);
        return label;
    };
    // The name column takes the remaining width (stretch 1); every other column is fixed. The
    // trailing blank matches the one each row adds, so the columns stay aligned.
    h->addWidget(heading(L::tr(QStringLiteral("NOM"), QStringLiteral("NAME"))), 1);
    h->addWidget(fixedCell(heading(L::tr(QStringLiteral("DURÉE"), QStringLiteral("DURATION"))), durationWidth));
    h->addWidget(fixedCell(heading(L::tr(QStringLiteral("TC DÉBUT"), QStringLiteral("START TC"))), timecodeWidth));
    h->addWidget(fixedCell(heading(QStringLiteral("FPS")), rateWidth));
    h->addWidget(fixedCell(heading(L::tr(QStringLiteral("LANGUE"), QStringLiteral("LANGUAGE"))), languageWidth));
    h->addWidget(fixedCell(heading(L::tr(QStringLiteral("STATUT"), QStringLiteral("STATUS"))), statusWidth()));
    auto *blank = new QWidget;
    blank->setFixedSize(blankWidth, 1);
    h->addWidget(blank);
    return row;
}

QString oneLineDetails(const QString &details)
{
    // CRLF is tried first, so "a\r\nb" gives "a · b" rather than two separators; lone CR, LF,
    // U+2028, U+2029 and U+0085 each count as one break.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\r\u2028\u2029\u0085]"));
    // A copy, because replace works in place and the argument is const.
    QString text = details;
    return text.replace(lineBreak, QStringLiteral(" \u00B7 "));
}

QString containerWord(const QString &container, const QString &fileName)
{
    // Lower-cased here and upper-cased on return, so "CLIP.mov" and "clip.MOV" both give "MOV".
    const QString extension = QFileInfo(fileName).suffix().toLower();
    const QString first = container.section(QLatin1Char(' '), 0, 0);
    // One container, several kinds of file, told apart by their names.
    static const QStringList quickTime{QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4a"),
                                       QStringLiteral("m4v"), QStringLiteral("m4b"), QStringLiteral("3gp"),
                                       QStringLiteral("3g2"), QStringLiteral("3ga"), QStringLiteral("mj2")};
    // A "QuickTime / MOV" container holding a file named .m4a gives "M4A"; with an extension
    // outside the list, it falls through to the first word, "QuickTime".
    if (container.startsWith(QLatin1String("QuickTime / MOV")) && quickTime.contains(extension))
        return extension.toUpper();
    if (first == QLatin1String("MP2/3") && (extension == QLatin1String("mp3") || extension == QLatin1String("mp2")))
        return extension.toUpper();
    if (first == QLatin1String("ASF") && (extension == QLatin1String("wma") || extension == QLatin1String("wmv")))
        return extension.toUpper();
    if (container.startsWith(QLatin1String("Matroska / WebM")) && extension == QLatin1String("webm"))
        return QStringLiteral("WebM");
    // "raw FLAC", "raw ADTS AAC (Advanced Audio Coding)", "raw H.264 video":
    // the stream it holds.
    if (first == QLatin1String("raw")) {
        // The text before any '(' is split into words: "raw ADTS AAC (Advanced Audio Coding)"
        // gives [raw, ADTS, AAC], so "AAC"; "raw H.264 video" drops "video" and gives "H.264".
        // "raw video" keeps both words, since it has only two, and gives "video".
        QStringList words = container.section(QLatin1Char('('), 0, 0).simplified().split(QLatin1Char(' '));
        if (words.size() > 2 && (words.last() == QLatin1String("video") || words.last() == QLatin1String("audio")))
            words.removeLast();
        if (words.size() > 1)
            return words.last();
    }
    if (container.startsWith(QLatin1String("Audio IFF")))
        return QStringLiteral("AIFF");
    if (container.startsWith(QLatin1String("Apple CAF")))
        return QStringLiteral("CAF");
    // Otherwise the container's first word; an empty container gives an empty string.
    return first;
}

QString languageText(const MediaItem &media)
{
    // The transcript's language once there is a transcript, otherwise the language that was
    // requested.
    return languageName(media.transcript ? media.transcript->language : media.requestedLanguage);
}

} // namespace MediaTable

ProjectMediaRow::ProjectMediaRow(QWidget *parent)
    : QWidget(parent), m_row(new RowButton(QMargins(20, 12, 20, 12), 0, this)),
      m_properties(new KitButton(ButtonStyle::Ghost, QString(), QStringLiteral("slider.horizontal.3"), this))
{
    // The row button is built as a direct child and later fills the whole widget; the properties
    // button is a sibling laid over it, not part of the row's layout.
    m_row->setRadius(0);
    auto *h = m_row->row();
    h->addWidget(buildNameCell(), 1);
    m_duration = plainCell();
    m_timecode = new TextLabel(QString(), rowTimecodeFont(), Theme::text2);
    m_timecode->setElide(Qt::ElideRight);
    m_rate = plainCell();
    m_language = plainCell();
    h->addWidget(fixedCell(m_duration, MediaTable::durationWidth));
    h->addWidget(fixedCell(m_timecode, MediaTable::timecodeWidth));
    h->addWidget(fixedCell(m_rate, MediaTable::rateWidth));
    h->addWidget(fixedCell(m_language, MediaTable::languageWidth));
    // The status cell gets no gap; its width from statusWidth already includes 4 of margin.
    h->addWidget(fixedCell(buildStatusCell(), MediaTable::statusWidth(), 0));
    auto *blank = new QWidget;
    blank->setFixedSize(MediaTable::blankWidth, 1);
    h->addWidget(blank);

    m_properties->setToolTip(L::tr(QStringLiteral("Propriétés"), QStringLiteral("Properties")));
    m_properties->setAccessibleName(m_properties->toolTip());
    m_properties->setSymbol(QStringLiteral("slider.horizontal.3"));
    m_properties->setActive(false);
    // Kept above the row button so its clicks are not taken by the row beneath.
    m_properties->raise();
    // MediaRowList reads this minimum from a sample row to set every row's height.
    setMinimumHeight(m_row->sizeHint().height());
}

QWidget *ProjectMediaRow::buildNameCell()
{
    auto *cell = new QWidget;
    auto *h = new QHBoxLayout(cell);
    h->setContentsMargins(0, 0, 12, 0);
    h->setSpacing(10);
    m_tile = new SymbolView(QStringLiteral("film"), 13, Theme::primary);
    h->addWidget(tile(m_tile));

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    m_name = new TextLabel(QString(), Font::lato(14, QFont::Bold), Theme::text);
    // Middle elision keeps both the start and the end of a long name in view.
    m_name->setElide(Qt::ElideMiddle);
    text->addWidget(m_name);
    m_details = new TextLabel(QString(), Font::lato(12), Theme::text2);
    m_details->setElide(Qt::ElideRight);
    text->addWidget(m_details);
    auto *source = new QHBoxLayout;
    source->setSpacing(6);
    m_container = new TextLabel(QString(), Font::lato(12), Theme::muted);
    source->addWidget(m_container);
    m_offline = new Badge(L::tr(QStringLiteral("source hors ligne · proxy local"), QStringLiteral("source offline · local proxy")),
                          Theme::orange);
    // Hidden until setSourceMissing says the source is missing.
    m_offline->hide();
    source->addWidget(m_offline);
    // The source could not be read whole: said where the file is named.
    m_shortRead = new TextLabel(QString(), Font::lato(12, QFont::Bold), Theme::uncertain);
    m_shortRead->setObjectName(QStringLiteral("shortRead"));
    m_shortRead->setElide(Qt::ElideRight);
    m_shortRead->hide();
    // Takes the spare width and elides inside it, so a long warning cannot push the layout wider.
    source->addWidget(m_shortRead, 1);
    source->addStretch();
    text->addLayout(source);
    h->addLayout(text, 1);
    return cell;
}

int MediaTable::statusWidth()
{
    // Each running status is measured at progress 1.0, alone and with both steps running, and the
    // widest text is kept. The result is the largest of 190, bar + gap + text + 4, and the widest
    // badge + 4: a 100-wide text gives 182, so 190.
    const QFont font = Font::lato(11);
    int widest = 0;
    for (const MediaStatus status : {MediaStatus::Queued, MediaStatus::Proxy, MediaStatus::Transcribing,
                                     MediaStatus::Diarizing}) {
        MediaItem item;
        item.status = status;
        item.progress = 1.0;
        widest = std::max(widest, Kit::textWidth(font, statusText(item)));
        item.proxyBeside = ProxyBeside{1.0, false}; // both running steps
        widest = std::max(widest, Kit::textWidth(font, statusText(item)));
    }
    // The widest badge, padded as Badge pads it.
    const int badge = Kit::textWidth(Font::lato(11, QFont::Bold), speakersFailedBadge()) + 16;
    return std::max({190, kStatusBar + kStatusGap + widest + 4, badge + 4});
}

QWidget *ProjectMediaRow::buildStatusCell()
{
    // Page 0 is the badge and page 1 the progress; display, statusShown and isProgressShown depend
    // on this order.
    m_status = new QStackedWidget;
    auto *badgeHost = new QWidget;
    auto *b = new QHBoxLayout(badgeHost);
    b->setContentsMargins(0, 0, 0, 0);
    m_statusBadge = new Badge(QString(), Theme::success);
    b->addWidget(m_statusBadge);
    b->addStretch();
    m_status->addWidget(badgeHost);

    auto *progressHost = new QWidget;
    auto *p = new QHBoxLayout(progressHost);
    p->setContentsMargins(0, 0, 0, 0);
    p->setSpacing(kStatusGap);
    m_progress = new ProgressLine;
    m_progress->setFixedWidth(kStatusBar);
    m_statusLine = new TextLabel(QString(), Font::lato(11), Theme::text2);
    m_statusLine->setElide(Qt::ElideRight);
    p->addWidget(m_progress);
    p->addWidget(m_statusLine, 1);
    m_status->addWidget(progressHost);
    return m_status;
}

void ProjectMediaRow::display(const MediaItem &media, bool sourceMissing)
{
    m_id = media.id;
    // Any video codec gives the film symbol; audio only gives the waveform.
    m_tile->setSymbol(media.info.videoCodec ? QStringLiteral("film") : QStringLiteral("waveform"));
    m_name->setText(media.name);
    // Multi-line details are joined onto one line; a missing or empty value hides the line.
    const QString details = media.details.value_or(QString());
    m_details->setText(MediaTable::oneLineDetails(details));
    m_details->setVisible(!details.isEmpty());
    m_container->setText(MediaTable::containerWord(media.info.container, media.sourcePath));
    setSourceMissing(sourceMissing);
    // The cell shows the short summary, and the tooltip holds the full text.
    m_shortRead->setText(media.shortRead ? media.shortRead->summary() : QString());
    m_shortRead->setToolTip(media.shortRead ? media.shortRead->text() : QString());
    m_shortRead->setVisible(media.shortRead.has_value());
    m_duration->setText(formatDuration(media.length()));
    m_timecode->setText(media.startTimecode);
    m_rate->setText(shownLabel(media.rate));
    m_language->setText(MediaTable::languageText(media));

    // The row takes the pointer for its cells.
    m_row->setToolTip(speakerFailureText(media));
    // Failed and Ready show a badge: Failed shows "Error" in rose; Ready with a speaker failure
    // shows the orange badge; otherwise "Transcribed" in the success colour. Every other status
    // shows the bar and text.
    if (media.status == MediaStatus::Failed || media.status == MediaStatus::Ready) {
        const bool failed = media.status == MediaStatus::Failed;
        const bool withoutSpeakers = !failed && speakerFailure(media);
        m_statusBadge->setText(failed            ? L::tr(QStringLiteral("Erreur"), QStringLiteral("Error"))
                               : withoutSpeakers ? speakersFailedBadge()
                                                 : L::tr(QStringLiteral("Transcrit"), QStringLiteral("Transcribed")));
        m_statusBadge->setColor(failed ? Theme::rose : withoutSpeakers ? Theme::orange : Theme::success);
        m_status->setCurrentIndex(0);
    } else {
        // Only updated on the progress page; ProgressLine clamps the value and ignores repeats.
        m_progress->setValue(media.progress);
        m_statusLine->setText(statusText(media));
        m_status->setCurrentIndex(1);
    }
    m_row->setAccessibleName(media.name);
}

void ProjectMediaRow::setSourceMissing(bool missing)
{
    m_offline->setVisible(missing);
}

void ProjectMediaRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The row button covers the whole widget; the properties button keeps its hinted size, 8 from
    // the right edge, centred vertically.
    m_row->setGeometry(rect());
    const QSize button = m_properties->sizeHint();
    m_properties->setGeometry(width() - 8 - button.width(), (height() - button.height()) / 2, button.width(), button.height());
}

QString ProjectMediaRow::tileSymbol() const
{
    return m_tile->symbol();
}

QString ProjectMediaRow::nameText() const
{
    return m_name->text();
}

QString ProjectMediaRow::containerText() const
{
    return m_container->text();
}

std::optional<QString> ProjectMediaRow::detailsText() const
{
    if (m_details->isHidden())
        return std::nullopt;
    return m_details->text();
}

QString ProjectMediaRow::durationText() const
{
    return m_duration->text();
}

std::optional<QString> ProjectMediaRow::shortReadText() const
{
    if (m_shortRead->isHidden())
        return std::nullopt;
    return m_shortRead->text();
}

bool ProjectMediaRow::isOfflineBadgeShown() const
{
    return !m_offline->isHidden();
}

QString ProjectMediaRow::statusShown() const
{
    // Reports whichever page is current; the other page keeps its older text.
    return m_status->currentIndex() == 0 ? m_statusBadge->text() : m_statusLine->text();
}

bool ProjectMediaRow::isProgressShown() const
{
    return m_status->currentIndex() == 1;
}

// The list's whole height; paints the divider under every row in view.
class MediaRowList::Canvas : public QWidget
{
public:
    explicit Canvas(MediaRowList *list) : m_list(list) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Only rows that meet the dirty rectangle get a divider, on their last pixel line: with a
        // pitch of 60 and a rectangle starting at 130, drawing starts at row 2, at y 179.
        const int pitch = m_list->pitch();
        const qsizetype count = m_list->m_items.size();
        QPainter p(this);
        const QRect area = event->rect();
        for (qsizetype i = std::max(0, area.top() / pitch); i < count && i * pitch <= area.bottom(); ++i)
            p.fillRect(0, int(i * pitch) + pitch - 1, width(), 1, Theme::border());
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // A change of canvas width lays the rows out again, at the new width.
        m_list->place();
    }

private:
    MediaRowList *m_list;
};

MediaRowList::MediaRowList(QWidget *parent) : QScrollArea(parent), m_canvas(new Canvas(this))
{
    setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport's width, while its height is fixed by setItems.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setWidget(m_canvas);
    m_canvas->setAutoFillBackground(false); // setWidget turned it on
    // Every row has the height of one that shows notes (as a row laid out
    // alone would), measured once.
    ProjectMediaRow measure;
    // The sample row exists only in this constructor, and is destroyed when it ends.
    m_rowHeight = measure.minimumHeight();
    // Each scroll places rows again, making those that come into range.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MediaRowList::place);
}

void MediaRowList::setItems(const QList<MediaItem> &items, std::function<bool(const QString &)> missing)
{
    m_items = items;
    m_missing = std::move(missing);
    // Computed in 64 bits and capped at QWIDGETSIZE_MAX, so a very long list cannot overflow int.
    m_canvas->setFixedHeight(int(std::min<qint64>(qint64(m_items.size()) * pitch(), QWIDGETSIZE_MAX)));
    // The rows in view show the new values; the others are made when needed.
    for (auto it = m_made.begin(); it != m_made.end();) {
        // Rows are keyed by index, not by id: the row made for index 3 now shows whatever item is
        // third. Indices past the new end are hidden and become spare.
        if (it.key() < m_items.size()) {
            const MediaItem &m = m_items[it.key()];
            // With no missing callback, every source counts as present.
            it.value()->display(m, m_missing && m_missing(m.sourcePath));
            ++it;
        } else {
            it.value()->hide();
            m_spare.append(it.value());
            it = m_made.erase(it);
        }
    }
    // Makes the rows for indices that came into range with the new list.
    place();
    m_canvas->update();
}

void MediaRowList::setSourceMissing(const QString &path, bool missing)
{
    // Only made rows are updated here; a row made later takes its state from m_missing in place().
    for (auto it = m_made.cbegin(); it != m_made.cend(); ++it)
        if (m_items[it.key()].sourcePath == path)
            it.value()->setSourceMissing(missing);
}

void MediaRowList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    place();
}

ProjectMediaRow *MediaRowList::newRow()
{
    // A spare row keeps its connections; they read row->mediaId() when fired, so they follow
    // whatever display last set.
    if (!m_spare.isEmpty())
        return m_spare.takeLast();
    auto *row = new ProjectMediaRow(m_canvas);
    connect(row->rowButton(), &RowButton::clicked, this, [this, row] { emit opened(row->mediaId()); });
    connect(row->propertiesButton(), &KitButton::clicked, this, [this, row] { emit propertiesAsked(row->mediaId()); });
    // A right-click on the row asks for a menu with the item's id and the click's global position.
    row->rowButton()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row->rowButton(), &QWidget::customContextMenuRequested, this, [this, row](const QPoint &pos) {
        emit menuAsked(row->mediaId(), row->rowButton()->mapToGlobal(pos));
    });
    return row;
}

void MediaRowList::place()
{
    const int step = pitch();
    const int top = verticalScrollBar()->value();
    const int shown = viewport()->height();
    // A screenful beyond the view either side, so that rows are ready before
    // they show (and a list not yet laid out still has its first rows).
    const int slack = std::max(shown, 600);
    // A range from one slack above the view to one slack below it: with a step of 60, top at 1200,
    // 500 shown and a slack of 600, first is 10 and last is min(count, 2300/60 + 1) = 39.
    const qsizetype first = std::max(0, top - slack) / step;
    const qsizetype last = std::min<qsizetype>(m_items.size(), (qint64(top) + shown + slack) / step + 1);
    for (auto it = m_made.begin(); it != m_made.end();) {
        // Rows outside the range are hidden and kept for reuse rather than deleted.
        if (it.key() < first || it.key() >= last) {
            it.value()->hide();
            m_spare.append(it.value());
            it = m_made.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype i = first; i < last; ++i) {
        ProjectMediaRow *row = m_made.value(i);
        // A row is filled only when it is made; rows already in place are refreshed by setItems.
        if (!row) {
            row = newRow();
            const MediaItem &m = m_items[i];
            row->display(m, m_missing && m_missing(m.sourcePath));
            m_made.insert(i, row);
        }
        // Geometry is set again on every call, so the rows follow the canvas's width after a
        // resize.
        row->setGeometry(0, int(i * step), m_canvas->width(), m_rowHeight);
        row->show();
    }
}
