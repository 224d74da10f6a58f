// A window's handlers never run once its form is deleted: Qt hides the window
// and deletes its children after the window's own destructor, and a field that
// loses the focus then finishes its edit.
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

#include <memory>

#include "FormTeardown.h"

namespace {

// What each run counts, outside the windows it outlives.
struct Calls
{
    int handler = 0;   // the window's own handler
    int neighbour = 0;  // another object's, on the same signal
};

// A window as uic builds them: a form on the heap with one field, and a
// handler of the window that reads the form when the field's edit is finished.
class FormWindow : public QDialog
{
public:
    struct Form
    {
        QLineEdit* line = nullptr;
        QDoubleSpinBox* spin = nullptr;
    };

    FormWindow(Calls& calls, bool spin, QObject* neighbour)
        : ui(new Form)
    {
        ui->line = new QLineEdit(this);
        ui->spin = new QDoubleSpinBox(this);
        ui->spin->move(0, 40);
        auto count = [this, &calls] {
            ++calls.handler;
            ui->line->setToolTip(ui->line->text());
        };
        if (spin)
            connect(ui->spin, &QDoubleSpinBox::editingFinished, this, count);
        else
            connect(ui->line, &QLineEdit::editingFinished, this, count);
        QObject* edited = spin ? static_cast<QObject*>(ui->spin) : ui->line;
        QObject::connect(edited, SIGNAL(editingFinished()), neighbour, SLOT(deleteLater()));
    }
    ~FormWindow() override { FormTeardown::deleteForm(this, ui); }

    QWidget* field(bool spin) const { return spin ? static_cast<QWidget*>(ui->spin) : ui->line; }

private:
    Form* ui;
};

}  // namespace

class TestFormTeardown : public QObject
{
    Q_OBJECT

private slots:
    void noHandlerRunsOnADeletedForm_data()
    {
        QTest::addColumn<bool>("spin");
        QTest::newRow("line edit") << false;
        QTest::newRow("spin box") << true;
    }

    void noHandlerRunsOnADeletedForm()
    {
        QFETCH(bool, spin);
        Calls calls;
        auto* neighbour = new QObject;
        QPointer<QObject> neighbourAlive(neighbour);
        auto* window = new FormWindow(calls, spin, neighbour);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* field = window->field(spin);
        field->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, "12");
        QCOMPARE(calls.handler, 0);

        // The edit ends while the window is destroyed: only what is not the window hears it.
        delete window;
        QCOMPARE(calls.handler, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(!neighbourAlive, "other receivers of the field's signals still hear it");
    }

    // Alive, the same window's handler runs as ever.
    void handlersRunWhileTheFormLives()
    {
        Calls calls;
        QObject neighbour;
        FormWindow window(calls, false, &neighbour);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.field(false)->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(window.field(false)->hasFocus());
        QTest::keyClicks(window.field(false), "3");
        QTest::keyClick(window.field(false), Qt::Key_Return);
        QCOMPARE(calls.handler, 1);
    }

    // A form held by a unique pointer goes the same way.
    void uniquePointerForm()
    {
        QWidget window;
        auto* line = new QLineEdit(&window);
        int calls = 0;
        QObject::connect(line, &QLineEdit::textChanged, &window, [&calls] { ++calls; });
        auto form = std::make_unique<int>(1);
        FormTeardown::deleteForm(&window, form);
        QVERIFY(!form);
        line->setText("x");
        QCOMPARE(calls, 0);
    }
};

QTEST_MAIN(TestFormTeardown)
#include "tst_formteardown.moc"
