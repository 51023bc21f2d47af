#pragma once

#include "model/Records.h"

#include <QWidget>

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
// would not fit beside the progress bar in the interface language's font.
int statusWidth();
constexpr int blankWidth = 36;
// The column headings, in the interface language.
QWidget *headings();
// Notes on one line: every line break becomes " · ".
QString oneLineDetails(const QString &details);
// The text before the container's first blank ("mov,mp4,m4a" stays whole).
QString containerWord(const QString &container);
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

    RowButton *rowButton() const { return m_row; }
    KitButton *propertiesButton() const { return m_properties; }
    QString tileSymbol() const;
    QString nameText() const;
    // Shown only when the item has notes.
    std::optional<QString> detailsText() const;
    bool isOfflineBadgeShown() const;
    // "Erreur" / "Transcrit" badge text, or the status line's text.
    QString statusShown() const;
    bool isProgressShown() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildNameCell();
    QWidget *buildStatusCell();

    RowButton *m_row;
    KitButton *m_properties;
    SymbolView *m_tile = nullptr;
    TextLabel *m_name = nullptr;
    TextLabel *m_details = nullptr;
    TextLabel *m_container = nullptr;
    Badge *m_offline = nullptr;
    TextLabel *m_duration = nullptr;
    TextLabel *m_timecode = nullptr;
    TextLabel *m_rate = nullptr;
    TextLabel *m_language = nullptr;
    QStackedWidget *m_status = nullptr;
    Badge *m_statusBadge = nullptr;
    ProgressLine *m_progress = nullptr;
    TextLabel *m_statusLine = nullptr;
};
