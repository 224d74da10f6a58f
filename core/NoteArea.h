#pragma once
// A place of its own for a window's notes: a word-wrapped label that keeps its
// height whether it shows a note or none, so that a note coming or going never
// moves a control under the operator's pointer.
//
// It is as tall as the tallest of
// - the notes it was told it may show (reserveFor), at its present width;
// - the notes it has shown since its window was last shown: a note that goes
//   leaves its room empty until the window is closed.
// A note longer than any of these still shows whole (the area grows for it),
// so keep the reservation to every note that can come while the window is open.
//
// Set the text with setNote() (or setText()); never hide the area to take a
// note away: an empty text is no note.
#include <QLabel>
#include <QStringList>

class NoteArea : public QLabel
{
    Q_OBJECT

public:
    explicit NoteArea(QWidget* parent = nullptr);

    // The notes this area may show while its window is open; each call adds to
    // those given before.
    void reserveFor(const QStringList& notes);
    void reserveFor(const QString& note) { reserveFor(QStringList{note}); }
    const QStringList& reserved() const { return m_reserved; }

    // Shows `note` (one or more lines); an empty text takes the note away.
    void setNote(const QString& note);
    void setNotes(const QStringList& lines) { setNote(lines.join(QLatin1Char('\n'))); }
    void clearNote() { setNote(QString()); }
    bool hasNote() const { return !text().isEmpty(); }

    // Its style sheet: `always`, with `whileNote` added while it shows a note (a
    // background that marks the note). Keep what sizes the text (font,
    // padding) in `always`, so the room stays as it is with the note or without.
    void setLook(const QString& always, const QString& whileNote);

    // The height the present note needs at `width`, without the reservation.
    int noteHeightForWidth(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int textHeight(const QString& text, int width) const;
    int hintWidth() const;
    void remember(const QString& note);
    void reserveChanged();
    void applyLook();

    QString m_lookAlways;
    QString m_lookWhileNote;
    QStringList m_reserved;
    // The notes shown since the window was shown: their room stays until then.
    QStringList m_shown;
    // Measures a text the way this label would lay it out.
    QLabel* m_probe = nullptr;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};
