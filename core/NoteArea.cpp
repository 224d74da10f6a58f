#include "NoteArea.h"

#include <QEvent>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>

namespace {

// Enough notes kept for their room; a text shown once more is not kept twice.
constexpr int MAX_SHOWN_KEPT = 16;
// The width of a note's line before the area has one of its own.
constexpr int NOTE_LINE_CHARACTERS = 60;

}  // namespace

NoteArea::NoteArea(QWidget* parent)
    : QLabel(parent)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // A child, so that it takes this label's font and style sheet as it changes.
    m_probe = new QLabel(this);
    m_probe->setObjectName(QStringLiteral("noteAreaProbe"));
    m_probe->setAttribute(Qt::WA_DontShowOnScreen);
    m_probe->hide();
}

void NoteArea::reserveFor(const QStringList& notes)
{
    bool added = false;
    for (const QString& note : notes)
        if (!note.isEmpty() && !m_reserved.contains(note)) {
            m_reserved << note;
            added = true;
        }
    if (added)
        reserveChanged();
}

void NoteArea::setNote(const QString& note)
{
    if (note == text())
        return;
    const bool hadNote = hasNote();
    setText(note);
    if (hadNote != hasNote() && !m_lookWhileNote.isEmpty())
        applyLook();
    remember(note);
    reserveChanged();
}

void NoteArea::setLook(const QString& always, const QString& whileNote)
{
    m_lookAlways = always;
    m_lookWhileNote = whileNote;
    applyLook();
}

void NoteArea::applyLook()
{
    setStyleSheet(hasNote() ? m_lookAlways + QLatin1Char(' ') + m_lookWhileNote : m_lookAlways);
}

void NoteArea::remember(const QString& note)
{
    if (note.isEmpty() || m_shown.contains(note) || m_reserved.contains(note))
        return;
    if (m_shown.size() >= MAX_SHOWN_KEPT) {
        // Keep the tallest: it is the one that holds the room.
        const int w = hintWidth();
        auto lowest = std::min_element(m_shown.begin(), m_shown.end(), [&](const QString& a, const QString& b) {
            return textHeight(a, w) < textHeight(b, w);
        });
        *lowest = note;
        return;
    }
    m_shown << note;
}

void NoteArea::reserveChanged()
{
    m_cachedWidth = -1;
    updateGeometry();
}

int NoteArea::textHeight(const QString& note, int width) const
{
    if (note.isEmpty())
        return 0;
    m_probe->ensurePolished();
    m_probe->setFont(font());
    m_probe->setContentsMargins(contentsMargins());
    m_probe->setMargin(margin());
    m_probe->setIndent(indent());
    m_probe->setAlignment(alignment());
    m_probe->setTextFormat(textFormat());
    m_probe->setWordWrap(true);
    m_probe->setTextInteractionFlags(textInteractionFlags());
    m_probe->setText(note);
    return m_probe->heightForWidth(width);
}

int NoteArea::noteHeightForWidth(int width) const
{
    return hasNote() ? QLabel::heightForWidth(width) : 0;
}

int NoteArea::heightForWidth(int width) const
{
    if (width == m_cachedWidth)
        return qMax(m_cachedHeight, noteHeightForWidth(width));
    int height = 0;
    for (const QStringList* notes : {&m_reserved, &m_shown})
        for (const QString& note : *notes)
            height = qMax(height, textHeight(note, width));
    m_cachedWidth = width;
    m_cachedHeight = height;
    return qMax(height, noteHeightForWidth(width));
}

int NoteArea::hintWidth() const
{
    // Laid out: the width it has. Before that, a line of a note as it usually
    // stands, not the 100 pixels every new widget starts with, which would ask
    // the window for the height of every note broken into a narrow column.
    if (testAttribute(Qt::WA_Resized) && width() > 0)
        return width();
    return qMin(maximumWidth(), NOTE_LINE_CHARACTERS * fontMetrics().averageCharWidth());
}

QSize NoteArea::sizeHint() const
{
    const int w = hintWidth();
    return QSize(w, heightForWidth(w));
}

QSize NoteArea::minimumSizeHint() const
{
    // At the present width: a layout that does not ask for the height at a
    // width still leaves the room of the tallest note.
    return QSize(QLabel::minimumSizeHint().width(), heightForWidth(hintWidth()));
}

void NoteArea::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        reserveChanged();
}

void NoteArea::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // The room a note takes depends on the width it wraps at.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

void NoteArea::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    // The window opens anew: the notes gone since it was last open give their room back.
    if (!event->spontaneous() && !m_shown.isEmpty()) {
        m_shown.clear();
        remember(text());
        reserveChanged();
    }
}
