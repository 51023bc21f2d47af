#pragma once

#include "model/Records.h"

#include <QMap>
#include <QScrollArea>
#include <QUuid>
#include <QWidget>

#include <functional>

class Badge;
class KitButton;
class ProgressLine;
class QBoxLayout;
class QStackedWidget;
class RowButton;
class SymbolView;
class TextLabel;

// The columns of the project screen's media table.
namespace MediaTable {
constexpr int durationWidth = 90;
constexpr int timecodeWidth = 120;
constexpr int rateWidth = 110;
constexpr int languageWidth = 110;
// 190, or wider when the longest status line ("Création du proxy 100 %")
// would not fit beside the progress bar, or the longest badge would not fit,
// in the interface language's font.
int statusWidth();
constexpr int blankWidth = 36;
// The column headings, in the interface language.
QWidget *headings();
// Notes on one line: every line break becomes " · ".
QString oneLineDetails(const QString &details);
// The kind of file as its user knows it, from the probe's container name and
// the source file's name: the container's first word ("MXF", "WAV",
// "MPEG-TS"; "mov,mp4,m4a" stays whole), but a file of the QuickTime family
// by its extension ("MOV", "MP4", "M4A", "3GP"), a raw stream by what it
// holds ("FLAC", "AAC"), and "AIFF", "CAF", "MP3", "WMA", "WebM" for the
// containers whose first word does not say them.
QString containerWord(const QString &container, const QString &fileName = {});
// The language column: the transcript's language, else the requested one.
QString languageText(const MediaItem &media);
} // namespace MediaTable

// One media item of the project screen: a row that opens it on click, with
// its properties button over the trailing edge.
class ProjectMediaRow : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectMediaRow(QWidget *parent = nullptr);
    void display(const MediaItem &media, bool sourceMissing);
    void setSourceMissing(bool missing);
    // The item shown.
    QUuid mediaId() const { return m_id; }

    RowButton *rowButton() const { return m_row; }
    KitButton *propertiesButton() const { return m_properties; }
    QString tileSymbol() const;
    QString nameText() const;
    QString containerText() const;
    // Shown only when the item has notes.
    std::optional<QString> detailsText() const;
    bool isOfflineBadgeShown() const;
    // The note that the source could not be read whole ("only 18.6 s of
    // 41.0 s could be read"), when shown.
    std::optional<QString> shortReadText() const;
    // The length shown in the duration column.
    QString durationText() const;
    // "Erreur" / "Transcrit" badge text, or the status line's text.
    QString statusShown() const;
    bool isProgressShown() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildNameCell();
    QWidget *buildStatusCell();

    QUuid m_id;
    RowButton *m_row;
    KitButton *m_properties;
    SymbolView *m_tile = nullptr;
    TextLabel *m_name = nullptr;
    TextLabel *m_details = nullptr;
    TextLabel *m_container = nullptr;
    Badge *m_offline = nullptr;
    TextLabel *m_shortRead = nullptr;
    TextLabel *m_duration = nullptr;
    TextLabel *m_timecode = nullptr;
    TextLabel *m_rate = nullptr;
    TextLabel *m_language = nullptr;
    QStackedWidget *m_status = nullptr;
    Badge *m_statusBadge = nullptr;
    ProgressLine *m_progress = nullptr;
    TextLabel *m_statusLine = nullptr;
};

// The rows of the media table in a scroll area, made only for the part in
// view and a screenful either side of it, and reused as the list scrolls: a
// project of thousands of items costs what its visible rows cost. Rows are
// of one height, each followed by a divider.
class MediaRowList : public QScrollArea
{
    Q_OBJECT
public:
    explicit MediaRowList(QWidget *parent = nullptr);

    // The items, in order; `missing` tells whether an item's source is missing.
    void setItems(const QList<MediaItem> &items, std::function<bool(const QString &)> missing);
    // The rows of the items whose source is `path`.
    void setSourceMissing(const QString &path, bool missing);
    // The rows made, in the items' order.
    QList<ProjectMediaRow *> rows() const { return m_made.values(); }
    // A row and the divider after it.
    int pitch() const { return m_rowHeight + 1; }

signals:
    void opened(const QUuid &media);
    void propertiesAsked(const QUuid &media);
    void menuAsked(const QUuid &media, const QPoint &global);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Canvas;
    void place();
    ProjectMediaRow *newRow();

    Canvas *m_canvas;
    QList<MediaItem> m_items;
    std::function<bool(const QString &)> m_missing;
    QMap<qsizetype, ProjectMediaRow *> m_made; // by item index
    QList<ProjectMediaRow *> m_spare;
    int m_rowHeight = 0;
};
