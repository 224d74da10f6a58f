#pragma once
// Where a window's controls sit, to hold that a note coming or going moved none
// of them: a control that moves under the pointer takes the click meant for its
// neighbour. And whether a note shows whole.
//
//   const ControlPlaces::Places before = ControlPlaces::record(window);
//   ... a note comes ...
//   QVERIFY2(ControlPlaces::moved(before, window).isEmpty(), ...);
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest>

#include <functional>

#include "NoteArea.h"

namespace ControlPlaces {

struct Place
{
    QPointer<QWidget> control;
    QRect rect;  // in the window's coordinates; null while the control is not shown
};
using Places = QList<Place>;

inline bool isControl(const QWidget* w)
{
    // A spin box's own line edit moves with its box: the box is the control.
    if (qobject_cast<const QLineEdit*>(w) && qobject_cast<const QAbstractSpinBox*>(w->parentWidget()))
        return false;
    if (qobject_cast<const QLineEdit*>(w) && qobject_cast<const QComboBox*>(w->parentWidget()))
        return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w)
           || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
           || qobject_cast<const QAbstractSlider*>(w);
}

inline QString nameOf(const QWidget* w)
{
    QString name = w->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        name += QStringLiteral(" \"%1\"").arg(button->text());
    if (name.trimmed().isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    return name;
}

// Lets the layouts do what the last change asked of them.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

inline QRect placeOf(const QWidget* control, const QWidget* window)
{
    if (!control->isVisibleTo(window))
        return QRect();
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

inline Places record(QWidget* window)
{
    settle();
    Places places;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (isControl(w))
            places.append({w, placeOf(w, window)});
    return places;
}

// One line for each control shown then and now that moved or changed its size
// since `before`; empty when none did.
inline QString moved(const Places& before, QWidget* window)
{
    settle();
    QStringList lines;
    for (const Place& p : before) {
        if (!p.control)
            continue;
        const QRect now = placeOf(p.control, window);
        // One shown before and after: a scroll bar that comes with a long note moved nothing.
        if (p.rect.isNull() || now.isNull())
            continue;
        if (now != p.rect)
            lines << QStringLiteral("%1: (%2,%3 %4x%5) -> (%6,%7 %8x%9)")
                         .arg(nameOf(p.control))
                         .arg(p.rect.x()).arg(p.rect.y()).arg(p.rect.width()).arg(p.rect.height())
                         .arg(now.x()).arg(now.y()).arg(now.width()).arg(now.height());
    }
    return lines.join(QLatin1Char('\n'));
}

// Each note area of the window whose note does not show whole: taller than its
// area, or reaching past its window's edge. Empty when every note shows whole.
inline QString cutOff(QWidget* window)
{
    settle();
    QStringList lines;
    for (NoteArea* area : window->findChildren<NoteArea*>()) {
        if (!area->hasNote() || !area->isVisibleTo(window))
            continue;
        const int needed = area->noteHeightForWidth(area->width());
        if (needed > area->height())
            lines << QStringLiteral("%1 needs %2 px, has %3: %4")
                         .arg(area->objectName()).arg(needed).arg(area->height()).arg(area->text());
        // Every widget it sits in clips it, the window last; a scroll area's
        // viewport does not: what it hides, its scroll bar brings into view.
        for (QWidget* in = area->parentWidget(); in; in = in == window ? nullptr : in->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(in->parentWidget()))
                break;
            const QRect inside(area->mapTo(in, QPoint(0, 0)), area->size());
            if (!in->rect().contains(inside)) {
                lines << QStringLiteral("%1 reaches past %2 (%3,%4 %5x%6 in %7x%8)")
                             .arg(area->objectName(), nameOf(in))
                             .arg(inside.x()).arg(inside.y()).arg(inside.width()).arg(inside.height())
                             .arg(in->width()).arg(in->height());
                break;
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// The text of a window's notes, joined: what the operator reads there.
inline QString notesOf(QWidget* window)
{
    QStringList texts;
    for (NoteArea* area : window->findChildren<NoteArea*>())
        if (area->hasNote() && area->isVisibleTo(window))
            texts << area->text();
    return texts.join(QLatin1Char('\n'));
}

// Brings a note and takes it away again, and holds that neither moved a control
// of the window and that the note showed whole. `bring` may be empty where the
// window opened with its note; the window is shown.
inline void verifyNoteComesAndGoes(QWidget* window, const std::function<void()>& bring,
                                   const std::function<void()>& takeAway)
{
    const Places places = record(window);
    const QString atOpening = notesOf(window);
    if (bring) {
        bring();
        QVERIFY2(notesOf(window) != atOpening, "the condition brought no note");
        const QString shifted = moved(places, window);
        QVERIFY2(shifted.isEmpty(), qPrintable("the note moved:\n" + shifted + "\nnote:\n" + notesOf(window)));
    }
    const QString shown = notesOf(window);
    QVERIFY2(!shown.isEmpty(), "no note shows");
    const QString cut = cutOff(window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut));

    takeAway();
    QVERIFY2(notesOf(window) != shown, "the note stayed");
    const QString shifted = moved(places, window);
    QVERIFY2(shifted.isEmpty(), qPrintable("the note going moved:\n" + shifted));
    QVERIFY2(cutOff(window).isEmpty(), qPrintable(cutOff(window)));
}

}  // namespace ControlPlaces
