#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class ToastCenter;

// The toast capsule at the bottom centre of a host widget. It follows the
// centre's message: slides up while fading in when a message appears, and
// back down when it is cleared. Clicks pass through it.
class ToastOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit ToastOverlay(ToastCenter &center, QWidget *host);

    static constexpr int bottomMargin = 24;
    // A long message wraps within the host's width, up to this many lines.
    static constexpr int maxLines = 4;

    // The text drawn (kept while the capsule leaves).
    QString shownText() const { return m_text; }
    // The lines drawn, as wrapped to the host's width (the last elided
    // when the message needs more than maxLines).
    QStringList shownLines() const;
    // 0 hidden, 1 fully in.
    qreal progress() const { return m_progress; }
    // Where the capsule stands once fully in, in the host's coordinates.
    QRect restingGeometry() const;
    // Ends any running animation at once.
    void finishAnimation();

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onMessageChanged();
    void animateTo(qreal target);
    void place();
    // The width the text may take.
    int textRoom() const;

    ToastCenter &m_center;
    QPointer<QWidget> m_host;
    QVariantAnimation *m_animation;
    QString m_text;
    qreal m_progress = 0;
};
