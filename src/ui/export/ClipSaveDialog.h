#pragma once

#include "ui/export/SaveDialog.h"

class QCheckBox;
class QLabel;

// The save dialog of a clip: ".mov" with the burn-in choice and its note,
// or ".m4a" with the note alone.
class ClipSaveDialog : public SaveDialog
{
    Q_OBJECT
public:
    ClipSaveDialog(QWidget *parent, const QString &proposedName, bool hasVideo, bool burnIn,
                   Settings *settings = nullptr);

    // Null for an item without video.
    QCheckBox *burnInBox() const { return m_burnIn; }
    QLabel *note() const { return m_note; }
    bool burnIn() const;

private:
    QCheckBox *m_burnIn = nullptr;
    QLabel *m_note = nullptr;
};
