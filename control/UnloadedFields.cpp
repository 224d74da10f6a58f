/*
 * Tracks number spin boxes whose value is not known, and per-field notes about stored values a
 * field cannot show, and keeps one NoteArea listing both. watch registers a box and connects its
 * value, text-edit and edit-finished signals. mark and markKeys set the unloaded state after a
 * load by swapping the box's special value text for a dash and parking the box at its minimum.
 * m_marking is raised around those programmatic changes so they are not taken as operator input.
 * Every change to the unloaded set or to the stored notes rebuilds the note through updateNote and
 * emits changed.
 */
#include "UnloadedFields.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLayout>
#include <QLineEdit>

#include <cmath>

#include "ConfigSettings.h"
#include "NoteArea.h"

UnloadedFields::UnloadedFields(QObject* parent)
    : QObject(parent)
{
}

void UnloadedFields::watch(QDoubleSpinBox* box, const QString& name, const QString& key)
{
    // The box's own special value text is saved here and put back when the field leaves the dash,
    // so the box must not already show the dash when watch is called.
    m_fields.append({box, name, key, box->specialValueText()});
    // A step of the arrows or the wheel is a value of the operator's too. While
    // typing, the dash waits for the end of the edit: put back under the cursor,
    // the box's own text would take the next keystrokes.
    connect(box, &QDoubleSpinBox::valueChanged, this, [this, box] {
        // Skips the setValue(minimum) made by mark, which would otherwise drop the field's note
        // and mark it known at once.
        if (m_marking)
            return;
        changedByOperator(box);
        // A step (nothing typed) finishes at once and restores the special text; while typing,
        // finished is false and the dash text stays until editingFinished.
        if (Field* f = find(box))
            known(*f, !f->typed);
    });
    // Typing the dash's own value (the minimum) changes no value, so the
    // keystrokes count; the dash goes once the edit is finished, not under the cursor.
    if (QLineEdit* edit = box->findChild<QLineEdit*>()) {
        // textEdited fires only for the operator's edits, not for setValue, so typed flags
        // keystrokes alone.
        connect(edit, &QLineEdit::textEdited, this, [this, box] {
            if (Field* f = find(box))
                f->typed = true;
        });
    }
    connect(box, &QDoubleSpinBox::editingFinished, this, [this, box] {
        Field* f = find(box);
        if (f && f->typed)
            changedByOperator(box);
        // Finishing an edit with nothing typed and no pending dash does nothing, so focus leaving
        // an untouched dashed field keeps it unloaded.
        if (f && (f->typed || f->dashPending))
            known(*f, true);
    });
}

void UnloadedFields::watchChoice(QComboBox* box)
{
    connect(box, &QComboBox::currentIndexChanged, this, [this, box] {
        // Any index change made outside mark, including a program's setCurrentIndex, drops the
        // choice's stored note.
        if (!m_marking)
            changedByOperator(box);
    });
}

void UnloadedFields::setNote(NoteArea* note)
{
    m_note = note;
    // Rebuilt at once, so fields marked before the area was set show up in it.
    updateNote();
}

void UnloadedFields::markKeys(const QStringList& keys, const QStringList& unread)
{
    // Fields whose key is not in keys keep their state and notes; each loaded field loses its old
    // stored note first, so it cannot outlive the new value.
    for (Field& f : m_fields)
        if (keys.contains(f.key)) {
            setStoredNote(f.box, QString());
            mark(f.box, unread.contains(f.key));
        }
}

void UnloadedFields::mark(QDoubleSpinBox* box, bool unloaded)
{
    Field* f = find(box);
    if (!f)
        return;
    // Reset even when the state stays the same, so a mark also ends an edit in progress.
    f->typed = false;
    f->dashPending = false;
    // Marking a field to the state it already has emits nothing.
    if (f->unloaded == unloaded)
        return;
    f->unloaded = unloaded;
    m_marking = true;
    if (unloaded) {
        // The dash shows while the box stands at its minimum.
        box->setSpecialValueText(QString::fromUtf8(DASH));
        box->setValue(box->minimum());
    } else {
        // Only the text goes back; the value stays at the minimum until the caller sets one.
        box->setSpecialValueText(f->specialText);
    }
    m_marking = false;
    updateNote();
    emit changed();
}

// The first call on an unloaded field clears unloaded and sets dashPending; the special text is
// restored only on a call with finished true, now or at editingFinished. updateNote and changed
// run only on the move out of unloaded.
void UnloadedFields::known(Field& field, bool finished)
{
    if (finished)
        field.typed = false;
    const bool wasUnloaded = field.unloaded;
    if (wasUnloaded) {
        field.unloaded = false;
        field.dashPending = true;
    }
    if (finished && field.dashPending) {
        field.dashPending = false;
        m_marking = true;
        field.box->setSpecialValueText(field.specialText);
        m_marking = false;
    }
    if (wasUnloaded) {
        updateNote();
        emit changed();
    }
}

bool UnloadedFields::showsValue(const QDoubleSpinBox* box, double value)
{
    const double shown = box->value();
    // Division and unit factors leave a last bit or two: 1000.0000000000002 % is 1000 %.
    return std::isfinite(value) && std::fabs(shown - value) <= 1e-9 * std::fmax(1.0, std::fabs(value));
}

bool UnloadedFields::noteStored(QDoubleSpinBox* box, const QString& fileKey, double stored, double perShownUnit,
                                const QString& fileUnit)
{
    const Field* f = find(box);
    // Example: stored 0.5 with perShownUnit 1e-3 gives 500; a box whose maximum is 100 shows 100,
    // so the note is written. An unknown box or an unloaded field loses any earlier note instead.
    if (!f || f->unloaded || showsValue(box, stored / perShownUnit)) {
        setStoredNote(box, QString());
        return false;
    }
    // The note quotes the file's number, not the converted one.
    QString value = ConfigSettings::numberText(stored);
    if (!fileUnit.isEmpty())
        value += QLatin1Char(' ') + fileUnit;
    setStoredNote(box,
                  tr("%1: the file holds %2 = %3; the field shows %4.").arg(f->name, fileKey, value, box->text()));
    return true;
}

void UnloadedFields::setStoredNote(QWidget* field, const QString& line)
{
    bool changedNotes = false;
    // Scans backwards so removeAt leaves the indices still to visit valid; the same line again
    // returns with no signal, and a replaced line moves to the end of the list.
    for (int i = m_storedNotes.size() - 1; i >= 0; --i)
        if (m_storedNotes[i].field == field) {
            if (m_storedNotes[i].line == line)
                return;
            m_storedNotes.removeAt(i);
            changedNotes = true;
        }
    if (!line.isEmpty()) {
        m_storedNotes.append({field, line});
        changedNotes = true;
    }
    if (changedNotes) {
        updateNote();
        emit changed();
    }
}

void UnloadedFields::changedByOperator(QWidget* field)
{
    setStoredNote(field, QString());
}

bool UnloadedFields::hasStoredNote(const QWidget* field) const
{
    return !storedNote(field).isEmpty();
}

QString UnloadedFields::storedNote(const QWidget* field) const
{
    // First match only; setStoredNote keeps at most one entry per field.
    for (const StoredNote& n : m_storedNotes)
        if (n.field == field)
            return n.line;
    return QString();
}

QStringList UnloadedFields::storedNotes() const
{
    QStringList lines;
    for (const StoredNote& n : m_storedNotes)
        lines << n.line;
    return lines;
}

void UnloadedFields::clearStoredNotes()
{
    // No signal when there was nothing to clear.
    if (m_storedNotes.isEmpty())
        return;
    m_storedNotes.clear();
    updateNote();
    emit changed();
}

void UnloadedFields::growToFit(QWidget* window)
{
    QLayout* layout = window->layout();
    if (!layout)
        return;
    // Activating first makes the hints reflect notes and widgets changed since the last layout
    // pass.
    layout->activate();
    const QSize hint = window->sizeHint().expandedTo(window->minimumSizeHint());
    const int width = qMax(window->width(), hint.width());
    // A word-wrapping layout's height is taken at the width actually used, since the plain hint
    // may assume another width.
    const int height = layout->hasHeightForWidth() ? qMax(hint.height(), layout->totalHeightForWidth(width))
                                                   : hint.height();
    window->resize(window->size().expandedTo(QSize(width, height)));
}

bool UnloadedFields::isUnloaded(const QDoubleSpinBox* box) const
{
    const Field* f = find(box);
    return f && f->unloaded;
}

QStringList UnloadedFields::unloadedNames() const
{
    QStringList names;
    for (const Field& f : m_fields)
        if (f.unloaded)
            names << f.name;
    return names;
}

UnloadedFields::Field* UnloadedFields::find(const QDoubleSpinBox* box)
{
    // The returned pointer points into m_fields, so a later watch that grows the list may
    // invalidate it.
    for (Field& f : m_fields)
        if (f.box == box)
            return &f;
    return nullptr;
}

const UnloadedFields::Field* UnloadedFields::find(const QDoubleSpinBox* box) const
{
    for (const Field& f : m_fields)
        if (f.box == box)
            return &f;
    return nullptr;
}

void UnloadedFields::updateNote()
{
    // Without an area the state is still kept; setNote shows it later.
    if (!m_note)
        return;
    const QStringList names = unloadedNames();
    QStringList lines;
    if (!names.isEmpty())
        lines << tr("Not read from the configuration file: %1. Type a value.").arg(names.join(QStringLiteral(", ")));
    lines << storedNotes();
    m_note->setNotes(lines);
}
