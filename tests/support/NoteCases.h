#pragma once
// A table of windows and the notes they show while open: each case opens its
// window, brings the note by the condition that brings it, takes it away, and
// is held to moving no control (support/ControlPlaces.h).
#include <QList>
#include <QtTest>

#include <functional>
#include <memory>

#include "OutputOwner.h"
#include "support/ControlPlaces.h"
#include "support/ProgramFixture.h"

struct NoteCase
{
    const char* name;
    // Opens the window, shown.
    std::function<std::unique_ptr<QWidget>(ProgramFixture&)> open;
    // Brings the note; empty where the window opens with it.
    std::function<void(ProgramFixture&, QWidget&)> bring;
    std::function<void(ProgramFixture&, QWidget&)> takeAway;
};

namespace NoteCases {

inline void addRows(const QList<NoteCase>& cases)
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

// The outputs a case takes to bring its note; given back when the case ends.
inline std::unique_ptr<OutputLease>& lease()
{
    static std::unique_ptr<OutputLease> held;
    return held;
}

// The case of the current row of a test whose data addRows() made.
inline void verifyRow(const QList<NoteCase>& cases, ProgramFixture& program)
{
    QFETCH(int, index);
    const NoteCase& c = cases[index];
    std::unique_ptr<QWidget> window = c.open(program);
    std::function<void()> bring;
    if (c.bring)
        bring = [&] { c.bring(program, *window); };
    ControlPlaces::verifyNoteComesAndGoes(window.get(), bring, [&] { c.takeAway(program, *window); });
    lease().reset();
}

}  // namespace NoteCases
