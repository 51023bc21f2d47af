#pragma once

#include "model/Records.h"

#include <QWidget>

class Spinner;

// The small mark at the head of a media row: the kind of file once it is
// ready, a warning when it failed, a turning mark while processing owes work.
class StatusIcon : public QWidget
{
    Q_OBJECT
public:
    explicit StatusIcon(const MediaItem &media, QWidget *parent = nullptr);

    void setMedia(const MediaItem &media);
    // The symbol drawn; empty while the spinner shows.
    QString symbol() const { return m_symbol; }
    bool isSpinning() const;

    // The symbol for a media item's state, empty for the spinner.
    static QString symbolFor(const MediaItem &media);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    Spinner *m_spinner;
};
