#pragma once

#include "ui/editor/EditorContext.h"

#include <QPointer>
#include <QWidget>

#include <array>

class HighlightsTab;
class QHBoxLayout;
class QVBoxLayout;
class InfoTab;
class PictureView;
class PlayerSurface;
class QScrollArea;
class QualityPanel;
class SegmentButton;
class SpeakersTab;
class TextLabel;
class TransportButton;

// The right-hand column of the editor screen: the picture (or the audio
// placeholder), the position timecode, the transport, the speed and time,
// and four tabs (speakers, highlights, information, quality), of which at
// most one is shown: a tab number outside 0-3 shows the information with no
// segment checked.
class SidePanel : public QWidget
{
    Q_OBJECT
public:
    SidePanel(const EditorContext &context, qint64 initialTab, QWidget *parent = nullptr);

    // The panel's width where the window has room for it.
    static constexpr int fullWidth = 420;
    // The least width that shows its transport and tab picker whole.
    int leastWidth() const;

    qint64 tab() const { return m_tab; }
    void setTab(qint64 tab);
    // Shows another media item of the project; the tab stays.
    void showMedia(const QUuid &media);

    // The picture and its controls (video items only).
    PictureView *picture() const;
    PlayerSurface *surface() const;
    TextLabel *positionLabel() const { return m_position; }
    TextLabel *speedLabel() const { return m_speed; }
    TextLabel *timeLabel() const { return m_time; }
    // The six transport buttons, left to right (the play button third).
    const std::array<TransportButton *, 6> &transport() const { return m_transport; }
    SegmentButton *segment(int tab) const { return m_segments.at(size_t(tab)); }
    // The widget of the tab shown (one of the four tab types).
    QWidget *tabContent() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillMediaArea();
    QWidget *buildTransport();
    QWidget *buildTabs();
    void refreshItem();
    void refreshTransport();
    void refreshTabs();
    void showTab();
    int transportButtonsWidth() const;
    int pickerLabelsWidth() const;

    EditorContext m_context;
    qint64 m_tab;
    // What the 30-a-second refresh needs of the item, without copying its transcript.
    struct Shown {
        bool exists = false;
        FrameRate rate;
        qint64 startFrames = 0;
        double duration = 0;
    } m_shown;
    QWidget *m_mediaArea = nullptr;
    QPointer<PictureView> m_picture;
    QList<QWidget *> m_mediaContent;
    TextLabel *m_position = nullptr;
    TextLabel *m_speed = nullptr;
    TextLabel *m_time = nullptr;
    std::array<TransportButton *, 6> m_transport{};
    QHBoxLayout *m_transportRow = nullptr;
    QVBoxLayout *m_pickerPadding = nullptr;
    QVBoxLayout *m_transportBlock = nullptr;
    std::array<SegmentButton *, 4> m_segments{};
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
};
