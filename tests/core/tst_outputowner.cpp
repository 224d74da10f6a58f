// The one owner of the outputs: a second tool is refused with the holder's name,
// the outputs come back however the holder ends, and a stop request reaches it.
#include <QSignalSpy>
#include <QtTest>

#include "OutputOwner.h"
#include "Prompts.h"

// Each slot builds its own OutputOwner on the stack, so no hold carries from one slot to the next;
// only Prompts is shared, and init resets it.
class TestOutputOwner : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each slot: test mode lets a slot read what was shown through Prompts::shown(),
    // and clearing drops the previous slot's prompts so that counts start at zero.
    void init()
    {
        Prompts::setTestMode(true);
        Prompts::clear();
    }

    void aSecondToolIsRefusedWithTheHoldersName()
    {
        OutputOwner owner;
        auto first = owner.take(QStringLiteral("Rocking Curve"));
        QVERIFY(first);
        QVERIFY(owner.isHeld());
        QCOMPARE(owner.holder(), QStringLiteral("Rocking Curve"));

        // A refused take gives an empty lease, and the holder's name stays that of the first tool.
        QVERIFY(!owner.take(QStringLiteral("Step Response")));
        QCOMPARE(owner.holder(), QStringLiteral("Rocking Curve"));

        // takeOrExplain refuses the same way but also shows one warning. Its title is the refused
        // tool and its text names the holder; a null parent is accepted.
        QVERIFY(!owner.takeOrExplain(nullptr, QStringLiteral("Step Response")));
        const QList<Prompts::Shown> shown = Prompts::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Prompts::Kind::Warning);
        QCOMPARE(shown[0].title, QStringLiteral("Step Response"));
        QVERIFY(shown[0].text.contains(QStringLiteral("Rocking Curve")));
    }

    // The lease says whether its tool sets the display rate; no holder, no rate held.
    void theLeaseSaysWhetherItsToolSetsTheDisplayRate()
    {
        OutputOwner owner;
        QVERIFY(!owner.holderSetsDisplayRate());
        {
            // A plain take counts as a tool that does not set the display rate.
            auto lease = owner.take(QStringLiteral("Manual Output Control"));
            QVERIFY(!lease->setsDisplayRate());
            QVERIFY(!owner.holderSetsDisplayRate());
        }
        {
            // Passing DisplayRateUse::Sets marks the lease, and the owner reports the flag for as
            // long as that lease holds the outputs.
            auto lease = owner.takeOrExplain(nullptr, QStringLiteral("Step Response"), {}, DisplayRateUse::Sets);
            QVERIFY(lease->setsDisplayRate());
            QVERIFY(owner.holderSetsDisplayRate());
            // A refused tool changes nothing of the holder's.
            QVERIFY(!owner.take(QStringLiteral("Rocking Curve")));
            QVERIFY(owner.holderSetsDisplayRate());
        }
        // The flag leaves with the lease when it goes out of scope.
        QVERIFY(!owner.holderSetsDisplayRate());
    }

    void theOutputsComeBackWhenTheLeaseGoes()
    {
        OutputOwner owner;
        // heldChanged carries a bool: true is emitted on take and false when the lease is
        // destroyed, so two emissions are expected.
        QSignalSpy held(&owner, &OutputOwner::heldChanged);
        {
            auto lease = owner.take(QStringLiteral("Frequency Analysis"));
            QVERIFY(lease);
        }
        QVERIFY(!owner.isHeld());
        QVERIFY(owner.holder().isEmpty());
        QCOMPARE(held.size(), 2);
        QCOMPARE(held[0][0].toBool(), true);
        QCOMPARE(held[1][0].toBool(), false);
        // Free again: the next tool takes them.
        QVERIFY(owner.take(QStringLiteral("Step Response")));
        QVERIFY(Prompts::shown().isEmpty());
    }

    void aRefusalLeavesTheHolderAlone()
    {
        OutputOwner owner;
        auto first = owner.take(QStringLiteral("3D Rocking Curve"));
        {
            auto refused = owner.take(QStringLiteral("Rocking Curve"));
            QVERIFY(!refused);
        }
        QCOMPARE(owner.holder(), QStringLiteral("3D Rocking Curve"));
        // Only resetting the surviving lease frees the outputs; destroying the empty refused
        // pointer earlier had no effect on the owner.
        first.reset();
        QVERIFY(!owner.isHeld());
    }

    void aStopRequestReachesTheHolder()
    {
        OutputOwner owner;
        // With no holder, a stop request returns false and calls nothing.
        QVERIFY(!owner.requestStop());

        int stops = 0;
        // The callback given to take is what requestStop invokes, once per request; the lease also
        // records that a stop was asked.
        auto lease = owner.take(QStringLiteral("Rocking Curve"), [&] { ++stops; });
        QVERIFY(!lease->stopRequested());
        QVERIFY(owner.requestStop());
        QCOMPARE(stops, 1);
        QVERIFY(lease->stopRequested());
    }

    void aHolderMayGiveBackFromInsideItsStop()
    {
        OutputOwner owner;
        std::unique_ptr<OutputLease> lease;
        // The stop callback destroys its own lease, so requestStop must still work when the lease
        // is freed during the call.
        lease = owner.take(QStringLiteral("Step Response"), [&] { lease.reset(); });
        QVERIFY(owner.requestStop());
        QVERIFY(!lease);
        QVERIFY(!owner.isHeld());
    }

    void aLeaseMayOutliveItsOwner()
    {
        // The lease is declared outside the owner's scope, so it is destroyed after the owner.
        std::unique_ptr<OutputLease> lease;
        {
            OutputOwner owner;
            lease = owner.take(QStringLiteral("Manual Output Control"));
        }
        lease.reset();  // must not touch the owner that is gone
    }
};

QTEST_GUILESS_MAIN(TestOutputOwner)
#include "tst_outputowner.moc"
