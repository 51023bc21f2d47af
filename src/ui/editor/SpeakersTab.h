#pragma once

#include "ui/editor/EditorContext.h"

#include <QHash>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QTimer;
class QVBoxLayout;
class TextLabel;

// One speaker: colour, name field, paragraph count. The field is filled
// from the stored name when the row appears and never again, so a refresh
// while a name is being typed leaves the text and the focus alone.
class SpeakerRow : public QWidget
{
    Q_OBJECT
public:
    SpeakerRow(const Speaker &speaker, qsizetype count, QWidget *parent = nullptr);

    // How long typing must pause before the name is stored.
    static constexpr int saveDelayMs = 600;
    // Stores a name still waiting for its pause.
    void commitPending();

    QString speakerId() const { return m_speaker.id; }
    QLineEdit *nameField() const { return m_name; }
    TextLabel *countLabel() const { return m_count; }
    // The stored record and count, as the store has them now.
    void update(const Speaker &speaker, qsizetype count);

signals:
    // A name to store: when typing pauses, on Return and when the field
    // loses the focus; never an empty one.
    void renamed(const QString &speakerId, const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void keepStoredNameIfEmpty();

    Speaker m_speaker;
    QLineEdit *m_name;
    TextLabel *m_count;
    QTimer *m_pause;
};

// The speakers of the open media item and the two options of copy with timecode.
class SpeakersTab : public QWidget
{
    Q_OBJECT
public:
    explicit SpeakersTab(const EditorContext &context, QWidget *parent = nullptr);
    // A name typed just before the tab goes is stored, in its own item.
    ~SpeakersTab() override;

    // Rows are kept by speaker id: only new speakers get new rows.
    void refresh();
    QList<SpeakerRow *> rows() const;
    QCheckBox *copySpeakerBox() const { return m_copySpeaker; }
    QCheckBox *copyFileNameBox() const { return m_copyFileName; }

    // Paragraphs of the transcript per speaker id.
    static QHash<QString, qsizetype> paragraphCounts(const MediaItem &item);

protected:
    void changeEvent(QEvent *event) override;

private:
    EditorContext m_context;
    QVBoxLayout *m_rows;
    QHash<QString, SpeakerRow *> m_byId;
    QCheckBox *m_copySpeaker;
    QCheckBox *m_copyFileName;
};
