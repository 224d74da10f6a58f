// Fields whose value was not loaded: the dash they show, what makes them the
// operator's again (typing, stepping, a value set by the program), and the note.
// Fields that show another value than the file holds: the note with the key and
// the stored value, and what takes it away.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include "NoteArea.h"
#include "UnloadedFields.h"

namespace {
// Built from the class's own constant, so comparisons use the exact text the fields show.
const QString DASH = QString::fromUtf8(UnloadedFields::DASH);

// Two watched spin boxes, X scaling in 0 to 1e8 and X offset in -1e4 to 1e8, with three decimals
// and a " um" suffix. They share one note area. Their values are set before watch is called.
struct Fields
{
    Fields()
    {
        for (QDoubleSpinBox* box : {&scale, &offset}) {
            box->setDecimals(3);
            box->setSuffix(QStringLiteral(" um"));
        }
        scale.setRange(0.0, 1e8);
        offset.setRange(-1e4, 1e8);
        scale.setValue(1000.0);
        offset.setValue(5.0);
        fields.watch(&scale, QStringLiteral("X scaling"), QStringLiteral("Scale_X"));
        fields.watch(&offset, QStringLiteral("X offset"), QStringLiteral("Offset_X"));
        fields.setNote(&note);
    }

    // The members are destroyed in reverse order, so fields goes before the boxes and the note it
    // points to.
    QDoubleSpinBox scale, offset;
    NoteArea note;
    UnloadedFields fields;
};

void type(QDoubleSpinBox& box, const QString& text)
{
    // Selecting all first means the keys replace the whole text, the dash included.
    box.selectAll();
    QTest::keyClicks(&box, text);
}
}  // namespace

class TestUnloadedFields : public QObject
{
    Q_OBJECT

private slots:
    void loadedFieldsShowTheirValues()
    {
        Fields f;
        // markKeys takes the keys loaded this time and those of them left unread. Here every key
        // is read, so both fields show their values and the note stays empty.
        f.fields.markKeys({"Scale_X", "Offset_X"}, {});
        QCOMPARE(f.scale.text(), QString("1000.000 um"));
        QVERIFY(f.note.text().isEmpty());
        QCOMPARE(f.fields.unloadedNames(), QStringList());
    }

    void unreadKeyShowsADashAndTheNoteNamesIt()
    {
        Fields f;
        QSignalSpy changed(&f.fields, &UnloadedFields::changed);
        // With only Offset_X unread, the offset shows the dash, the scale keeps 1000, and changed
        // fires once.
        f.fields.markKeys({"Scale_X", "Offset_X"}, {"Offset_X"});
        QCOMPARE(f.offset.text(), DASH);
        QCOMPARE(f.scale.text(), QString("1000.000 um"));
        QVERIFY(f.fields.isUnloaded(&f.offset));
        QVERIFY(!f.note.text().isEmpty());
        QCOMPARE(f.note.text(), QString("Not read from the configuration file: X offset. Type a value."));
        QCOMPARE(changed.count(), 1);

        // Keys not loaded this time keep their state.
        f.fields.markKeys({"Scale_X"}, {"Scale_X"});
        // Offset_X is not among the keys loaded this time, so it stays unloaded. The names follow
        // the watch order, not the order in which the keys were marked.
        QCOMPARE(f.fields.unloadedNames(), QStringList({"X scaling", "X offset"}));
    }

    void typingMakesItTheOperators_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");

        QTest::newRow("a number") << "12.5" << 12.5;
        // The dash's own value: no value changes, the keystrokes count.
        QTest::newRow("the minimum itself") << "-10000" << -10000.0;
    }

    void typingMakesItTheOperators()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);

        Fields f;
        f.fields.markKeys({"Offset_X"}, {"Offset_X"});
        type(f.offset, typed);
        // Return ends the edit, and only then must the dash be gone from the text.
        QTest::keyClick(&f.offset, Qt::Key_Return);
        QVERIFY(!f.fields.isUnloaded(&f.offset));
        QCOMPARE(f.offset.value(), value);
        QVERIFY(f.offset.text() != DASH);
        QVERIFY(f.note.text().isEmpty());
    }

    void theDashWaitsForTheEndOfTheEdit()
    {
        // Put back under the cursor, the box's own text would swallow the next keys.
        Fields f;
        f.fields.markKeys({"Scale_X"}, {"Scale_X"});
        // No Return follows, so the field is the operator's already during the edit.
        type(f.scale, "999.5");
        QCOMPARE(f.scale.value(), 999.5);
        QVERIFY(!f.fields.isUnloaded(&f.scale));
    }

    void steppingOrSettingMakesItKnown()
    {
        Fields f;
        f.fields.markKeys({"Scale_X", "Offset_X"}, {"Scale_X", "Offset_X"});
        f.scale.stepUp();
        QVERIFY(!f.fields.isUnloaded(&f.scale));
        // The dashed scale sits at its minimum of 0, so one step up gives 1.
        QCOMPARE(f.scale.value(), 1.0);
        // A value set by the program also takes the dash away; the offset goes from -10000 to 3.
        f.offset.setValue(3.0);
        QVERIFY(!f.fields.isUnloaded(&f.offset));
        QCOMPARE(f.offset.text(), QString("3.000 um"));
    }

    void aLaterLoadClearsTheDash()
    {
        Fields f;
        f.fields.markKeys({"Offset_X"}, {"Offset_X"});
        // A second load that reads Offset_X clears the dash and the note.
        f.fields.markKeys({"Offset_X"}, {});
        QVERIFY(!f.fields.isUnloaded(&f.offset));
        QVERIFY(f.note.text().isEmpty());
        // The minimum is a number again.
        f.offset.setValue(f.offset.minimum());
        // After the load, the minimum shows as a number again and no longer as the dash.
        QCOMPARE(f.offset.text(), QString("-10000.000 um"));
    }

    void storedValueNotShownGetsANote_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("perShownUnit");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("note");  // empty: none

        QTest::newRow("shown as stored") << 1000.0 << 1.0 << "" << "";
        // A stored value that differs from the shown one only by rounding noise gets no note.
        QTest::newRow("the noise of a division") << 1000.0000000000002 << 1.0 << "" << "";
        QTest::newRow("above the box") << 2e8 << 1.0 << ""
                                       << "X scaling: the file holds BPM1/Scale_X = 200000000; the field shows "
                                          "100000000.000 um.";
        QTest::newRow("below the box") << -2.0 << 1.0 << ""
                                       << "X scaling: the file holds BPM1/Scale_X = -2; the field shows 0.000 um.";
        // At three decimals, 0.0004 shows as 0.000, so the note is kept.
        QTest::newRow("finer than the box") << 0.0004 << 1.0 << ""
                                            << "X scaling: the file holds BPM1/Scale_X = 0.0004; the field shows "
                                               "0.000 um.";
        // Stored in the file's unit and shown in the field's: 2e-4 / 1e-6 = 200, inside the box,
        // so no note.
        QTest::newRow("in another unit, shown") << 2e-4 << 1e-6 << "A" << "";
        // 1000 / 1e-6 = 1e9 is clamped to 1e8, and the note gives the stored value with its unit,
        // 1000 A.
        QTest::newRow("in another unit, beyond") << 1000.0 << 1e-6 << "A"
                                                 << "X scaling: the file holds BPM1/Scale_X = 1000 A; the field "
                                                    "shows 100000000.000 um.";
    }

    void storedValueNotShownGetsANote()
    {
        QFETCH(double, stored);
        QFETCH(double, perShownUnit);
        QFETCH(QString, unit);
        QFETCH(QString, note);

        Fields f;
        f.fields.markKeys({"Scale_X", "Offset_X"}, {});
        // The field gets the value a window would show before noteStored compares it with the
        // file.
        f.scale.setValue(stored / perShownUnit);
        // The spy starts after setValue, so it counts only what noteStored emits.
        QSignalSpy changed(&f.fields, &UnloadedFields::changed);
        QCOMPARE(f.fields.noteStored(&f.scale, "BPM1/Scale_X", stored, perShownUnit, unit), !note.isEmpty());
        QCOMPARE(f.note.text().isEmpty(), note.isEmpty());
        QCOMPARE(f.note.text(), note);
        QCOMPARE(f.fields.storedNotes(), note.isEmpty() ? QStringList() : QStringList{note});
        QCOMPARE(changed.count(), note.isEmpty() ? 0 : 1);
    }

    // The field is the operator's once changed; a later load starts afresh.
    void operatorChangeOrLoadTakesTheNoteAway_data()
    {
        QTest::addColumn<QString>("how");

        QTest::newRow("typed") << "type";
        QTest::newRow("stepped") << "step";
        QTest::newRow("set by the program") << "set";
        QTest::newRow("loaded again") << "load";
    }

    void operatorChangeOrLoadTakesTheNoteAway()
    {
        QFETCH(QString, how);

        Fields f;
        f.fields.markKeys({"Scale_X", "Offset_X"}, {});
        f.scale.setValue(-5.0);
        f.offset.setValue(2e8);
        QVERIFY(f.fields.noteStored(&f.scale, "BPM1/Scale_X", -5.0));
        // The offset shows 1e8, its maximum, while the note is to give the stored 3e8.
        QVERIFY(f.fields.noteStored(&f.offset, "BPM1/Offset_X", 3e8));
        QCOMPARE(f.fields.storedNotes().size(), 2);
        if (how == "type") {
            type(f.scale, "7");
            // Tab ends the typed edit.
            QTest::keyClick(&f.scale, Qt::Key_Tab);
        } else if (how == "step") {
            f.scale.stepUp();
        } else if (how == "set") {
            f.scale.setValue(4.0);
        } else {
            // Loading Scale_X alone leaves the offset's note in place.
            f.fields.markKeys({"Scale_X"}, {});
        }
        QVERIFY(!f.fields.hasStoredNote(&f.scale));
        // The other field's note stays.
        QVERIFY(f.fields.hasStoredNote(&f.offset));
        QVERIFY(f.note.text().contains("BPM1/Offset_X = 300000000"));
        QVERIFY(!f.note.text().contains("Scale_X"));
    }

    // An unloaded field shows a dash: there is no shown value to set against the file.
    void unloadedFieldGetsNoStoredNote()
    {
        Fields f;
        f.fields.markKeys({"Scale_X"}, {"Scale_X"});
        // noteStored returns false for a dashed field and leaves only the not-read line in the
        // note.
        QVERIFY(!f.fields.noteStored(&f.scale, "BPM1/Scale_X", -5.0));
        QCOMPARE(f.note.text(), QString("Not read from the configuration file: X scaling. Type a value."));
    }

    // A choice's note goes when another item is picked; both kinds share the note.
    void choiceNoteGoesWithTheOperatorsPick()
    {
        Fields f;
        QComboBox orientation;
        orientation.addItems({"90", "45"});
        f.fields.watchChoice(&orientation);
        f.fields.markKeys({"Offset_X"}, {"Offset_X"});
        f.fields.setStoredNote(&orientation, "Orientation: the file holds BPM1/Orient = 7; the box stays at 90.");
        // Not-read lines and stored-value notes share one note area and are joined by a newline.
        QCOMPARE(f.note.text(), QString("Not read from the configuration file: X offset. Type a value.\n"
                                        "Orientation: the file holds BPM1/Orient = 7; the box stays at 90."));
        // Picking another item makes the choice the operator's and removes its note.
        orientation.setCurrentIndex(1);
        QCOMPARE(f.fields.storedNotes(), QStringList());
        QCOMPARE(f.note.text(), QString("Not read from the configuration file: X offset. Type a value."));
    }
};

QTEST_MAIN(TestUnloadedFields)
#include "tst_unloadedfields.moc"
