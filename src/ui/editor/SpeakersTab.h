#pragma once

#include "ui/editor/EditorContext.h"

#include <QHash>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QTimer;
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
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void keepStoredNameIfEmpty();
    // Something other than the stored name, and not blank.
    bool isNewName(const QString &text) const;

    Speaker m_speaker;
    QLineEdit *m_name;
    TextLabel *m_count;
    QTimer *m_pause;
};

// The speakers of the open media item and the two options of copy with
// timecode. Rows are made only for the speakers in view and about a view's
// height around it, placed where their turn in the list puts them: a
// document with a great many speakers opens, and scrolls to its last one,
// at the cost of a screenful.
class SpeakersTab : public QWidget
{
    Q_OBJECT
public:
    explicit SpeakersTab(const EditorContext &context, QWidget *parent = nullptr);
    // A name typed just before the tab goes is stored, in its own item.
    ~SpeakersTab() override;

    // Rows are kept by speaker id: a row that stays keeps its field.
    void refresh();
    // The rows made, top to bottom: those of the speakers in and near view
    // (before the tab is shown, of the first ones), and one whose name is
    // being typed.
    QList<SpeakerRow *> rows() const;
    static constexpr int rowsBeforeShown = 40;
    // The speakers listed (one per id, in stored order), rows made or not.
    qsizetype speakerCount() const { return m_order.size(); }
    QCheckBox *copySpeakerBox() const { return m_copySpeaker; }
    QCheckBox *copyFileNameBox() const { return m_copyFileName; }

    // Paragraphs of the transcript per speaker id.
    static QHash<QString, qsizetype> paragraphCounts(const MediaItem &item);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Rows for the speakers in and near view, in place; the others' gone.
    void placeRows();
    void dropRow(SpeakerRow *row);
    int pitch() const;

    EditorContext m_context;
    // Holds the rows, as tall as all of them would be.
    QWidget *m_list;
    int m_rowHeight = 0;
    QList<Speaker> m_order;
    QHash<QString, qsizetype> m_place; // speaker id → index in m_order
    QHash<QString, qsizetype> m_counts;
    QHash<QString, SpeakerRow *> m_byId;
    QCheckBox *m_copySpeaker;
    QCheckBox *m_copyFileName;
    double m_wheelRest = 0; // pixels of a part-notch not yet scrolled
};
