/*
 * Sweeps one output along a ramp of N points from Start to Stop while the other output stands at
 * the other loop's stored PID offset, and plots, against the ramp voltage, the currents of the two
 * facing BPM1 quadrants and their sum. startMeasurement first refuses unread or out-of-range
 * channel maps, then a stored offset or ramp end that is not a usable output voltage, and only
 * then hands scan to runScan. Inside scan, each point is a write, a wait, a read and a pause
 * through the ScanSession, and the first of these that fails ends the run.
 */
#include "WindowRockingCurve.h"

#include <QCoreApplication>

#include <qcustomplot.h>

#include "ConfigSettings.h"
#include "DacOutputsWriter.h"
#include "FormTeardown.h"
#include "Globals.h"
#include "GraphFrame.h"
#include "MeasurementClock.h"
#include "PlotRefresher.h"
#include "Prompts.h"
#include "QsLog.h"
#include "RockingCurvePlan.h"
#include "ScanSession.h"
#include "VornRecords.h"
#include "ui_windowrockingcurve.h"

namespace {

QPen curvePen(const QColor& colour, int width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Alpha 240 of 255, so overlapping curves still show slightly through one another.
QColor translucent(int r, int g, int b)
{
    return QColor(r, g, b, 240);
}

}  // namespace

WindowRockingCurve::WindowRockingCurve(OutputOwner& outputs, MeasurementClock& clock, QWidget* parent)
    : ScanWindow(outputs, clock, parent)
    , ui(new Ui::WindowRockingCurve)
{
    ui->setupUi(this);
    connect(ui->buttonStart, &QPushButton::released, this, &WindowRockingCurve::startMeasurement);
    connect(ui->boxStart, &QDoubleSpinBox::valueChanged, this, &WindowRockingCurve::minMaxChanged);
    connect(ui->boxStop, &QDoubleSpinBox::valueChanged, this, &WindowRockingCurve::minMaxChanged);
    setupPlot();
}

WindowRockingCurve::~WindowRockingCurve()
{
    FormTeardown::deleteForm(this, ui);
}

// Graphs 0 and 1 hold the two facing quadrants and graph 2 their sum; scan renames them and
// recolours 0 and 1 at each start.
void WindowRockingCurve::setupPlot()
{
    QCustomPlot* plot = ui->graph;
    for (int g = 0; g < 3; ++g)
        plot->addGraph();
    plot->xAxis->setRange(4, 6);
    plot->yAxis->setRange(-1.5e-4, 1.5e-4);
    plot->setBackground(QBrush(Qt::darkGray));
    plot->graph(0)->setPen(curvePen(translucent(250, 250, 135), 2));
    plot->graph(1)->setPen(curvePen(translucent(255, 120, 255), 2));
    plot->graph(2)->setPen(curvePen(translucent(240, 240, 240), 3));
    plot->xAxis->setLabel(QStringLiteral(" Output voltage [V] "));
    plot->yAxis->setLabel(QStringLiteral(" Input current [A] "));
    plot->legend->setVisible(true);
    plot->legend->setTextColor(QColor(255, 255, 255));
    plot->legend->setBrush(QBrush(QColor(10, 10, 10)));
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_refresher = new PlotRefresher(plot);
}

// usable is false when the offset could not be read or lies outside the output range; a null
// usable skips that check.
double WindowRockingCurve::heldOutputLevel(bool scanY, bool* usable) const
{
    QStringList unread;
    const double offset = storedOffset(scanY, &unread);
    if (usable)
        *usable = !unread.contains(QStringLiteral("Offset")) && isOutputVoltage(offset);
    return offset;
}

// Scanning Y holds X, so it loads the X loop's parameters, and the reverse. Only offset is
// returned, and names of keys that failed to read are appended to unread.
double WindowRockingCurve::storedOffset(bool scanY, QStringList* unread) const
{
    double freq, kp, ki, kd, emin, imax, omin, omax, ogain, offset = 0.0;
    if (scanY)
        CONFIG_SETTINGS->loadPIDX(&freq, &kp, &ki, &kd, &emin, &imax, &omin, &omax, &ogain, &offset, unread);
    else
        CONFIG_SETTINGS->loadPIDY(&freq, &kp, &ki, &kd, &emin, &imax, &omin, &omax, &ogain, &offset, unread);
    return offset;
}

void WindowRockingCurve::minMaxChanged()
{
    ui->graph->xAxis->setRange(ui->boxStart->value(), ui->boxStop->value());
    ui->graph->replot();
}

void WindowRockingCurve::clearGraph()
{
    for (int g = 0; g < 3; ++g)
        ui->graph->graph(g)->data()->clear();
    ui->graph->replot();
}

// An empty string means every mapped index passed validChannel; an unread key is reported ahead of
// any range check.
QString WindowRockingCurve::channelRefusal(const ChannelMaps& maps) const
{
    using RockingCurvePlan::validChannel;
    if (!maps.unread.isEmpty())
        return tr("The output map or BPM1's channel map could not be read from the configuration file (%1; see "
                  "the log).\nPlease set them in the beamline configuration.")
            .arg(maps.unread.join(QStringLiteral(", ")));
    if (validChannel(maps.dacX) && validChannel(maps.dacY) && validChannel(maps.top) && validChannel(maps.right) &&
        validChannel(maps.bottom) && validChannel(maps.left))
        return QString();
    return tr("The scan needs channel indices 0 to 3.\n"
              "Output map: X %1, Y %2. BPM1 channel map: top %3, right %4, bottom %5, left %6.\n"
              "Please correct the beamline configuration.")
        .arg(maps.dacX)
        .arg(maps.dacY)
        .arg(maps.top)
        .arg(maps.right)
        .arg(maps.bottom)
        .arg(maps.left);
}

// The held output is checked before the ramp. With N below 1 the ramp has no points, so only the
// offset can refuse.
QString WindowRockingCurve::voltageRefusal(bool scanY) const
{
    // The other output would stand at a level nobody chose, or beyond the unit's range.
    QStringList unread;
    const double held = storedOffset(scanY, &unread);
    const QString key = scanY ? QStringLiteral("PID_X/Offset") : QStringLiteral("PID_Y/Offset");
    const QString loop = scanY ? QStringLiteral("X") : QStringLiteral("Y");
    if (unread.contains(QStringLiteral("Offset")))
        return tr("The stored offset of the %1 loop (%2), at which the scan holds the other output, is not a usable "
                  "voltage (see the log).\nPlease set it in the PID parameters.")
            .arg(loop, key);
    if (!isOutputVoltage(held))
        return tr("%1\nThe scan holds the other output there. Please set it in the PID parameters.")
            .arg(outsideOutputRangeText(tr("The stored offset of the %1 loop (%2)").arg(loop, key), held));

    const int n = ui->boxN->value();
    if (n < 1)
        return QString();
    const double start = ui->boxStart->value(), stop = ui->boxStop->value();
    const RockingCurvePlan::RampEnds ends = RockingCurvePlan::rampEnds(n, start, stop);
    const QString ramp = tr("(Start %1 V, Stop %2 V, N %3)").arg(start).arg(stop).arg(n);
    if (!isOutputVoltage(ends.first))
        return outsideOutputRangeText(tr("The first point %1").arg(ramp), ends.first);
    if (!isOutputVoltage(ends.last))
        return outsideOutputRangeText(tr("The last point %1").arg(ramp), ends.last);
    return QString();
}

void WindowRockingCurve::startMeasurement()
{
    // The form stays live between points: a second scan would interleave its
    // writes with this one's.
    if (scanning())
        return;

    ChannelMaps maps;
    int dacI0 = 2;
    // The loop reads only dacX and dacY; dacI0 is filled but never used.
    CONFIG_SETTINGS->getDACmap(&maps.dacX, &maps.dacY, &dacI0, &maps.unread);
    // The intensity output plays no part here.
    maps.unread.removeAll(QStringLiteral("DAC_I0"));
    CONFIG_SETTINGS->getQuadrants(&maps.top, &maps.right, &maps.bottom, &maps.left, 0, &maps.unread);
    const bool scanY = ui->chSel->currentText() == QLatin1String("posY");
    // Voltages are checked only once the channel maps pass, so one refusal is shown at a time.
    QString refusal = channelRefusal(maps);
    if (refusal.isEmpty())
        refusal = voltageRefusal(scanY);
    if (!refusal.isEmpty()) {
        QLOG_WARN() << QStringLiteral("Rocking Curve refused: %1").arg(QString(refusal).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        Prompts::warning(this, tr("Rocking Curve"), tr("The scan cannot start:\n%1\n\nNothing was written.").arg(refusal));
        return;
    }

    runScan(tr("Rocking Curve"), [&](ScanSession& session) {
        ui->buttonStart->setEnabled(false);
        scan(session, maps.dacX, maps.dacY, maps.top, maps.right, maps.bottom, maps.left);
        ui->buttonStart->setEnabled(true);
    });
}

// The point-time box times 1000, truncated toward zero: 12.3456 becomes 12345 µs.
long long WindowRockingCurve::pointTimeUs() const
{
    return static_cast<long long>(ui->boxTimePoint->value() * 1000.0);
}

void WindowRockingCurve::draw(int progress)
{
    // Both axes fit the data gathered so far, which replaces any drag or zoom the operator made.
    ui->graph->xAxis->rescale();
    ui->graph->yAxis->rescale();
    m_refresher->replot();
    ui->progressBar->setValue(progress);
}

void WindowRockingCurve::scan(ScanSession& session, int dacX, int dacY, int top, int right, int bottom, int left)
{
    clearGraph();
    // The held level and the legend names follow the direction chosen at the start. The written
    // outputs and the quadrant pair read at each point follow the direction in the box at that
    // point.
    const bool scanYAtStart = ui->chSel->currentText() == QLatin1String("posY");
    const double held = heldOutputLevel(scanYAtStart);

    QCustomPlot* plot = ui->graph;
    const RockingCurvePlan::Pair named = RockingCurvePlan::facingPair(scanYAtStart, top, right, bottom, left);
    plot->graph(0)->setName(named.firstName);
    plot->graph(1)->setName(named.secondName);
    plot->graph(2)->setName(named.sumName);
    plot->graph(0)->setPen(curvePen(GraphFrame::graphColour(named.first), 2));
    plot->graph(1)->setPen(curvePen(GraphFrame::graphColour(named.second), 2));

    int progress = 0;
    // boxN is read again on every pass, so lowering N during a scan ends it sooner, and raising N
    // lengthens it.
    for (int i = 0; i < ui->boxN->value() && !session.stopRequested(); ++i) {
        // The boxes and the direction act from the next point on when changed during a scan.
        const int n = ui->boxN->value();
        const double x = RockingCurvePlan::rampVoltage(i, n, ui->boxStart->value(), ui->boxStop->value());
        const bool scanY = ui->chSel->currentText() == QLatin1String("posY");
        if (!session.write(RockingCurvePlan::outputs(x, held, scanY, dacX, dacY)))
            break;
        // The beam is still on its way from wherever the outputs stood before.
        if (i == 0 && !session.settle())
            break;
        if (!session.wait(pointTimeUs()))
            break;

        ZentrimCurrentSample sample{};
        // A failed read leaves no point rather than one at zero current.
        if (session.read(sample)) {
            const RockingCurvePlan::Pair pair = RockingCurvePlan::facingPair(scanY, top, right, bottom, left);
            const double first = sample.channel(pair.first);
            const double second = sample.channel(pair.second);
            plot->graph(0)->addData(x, first);
            plot->graph(1)->addData(x, second);
            plot->graph(2)->addData(x, first + second);
        }
        // Progress advances even when the read failed, so a point with no data still counts as
        // done.
        progress = RockingCurvePlan::progressAfter(i, n);
        if (session.drawDue())
            draw(progress);
        if (!session.pause(pointTimeUs()))
            break;
        // Lets the stop button and form edits be handled between points; a break skips it.
        QCoreApplication::processEvents();
    }
    // Runs after any break too, so the plot and progress bar show the last point reached.
    draw(progress);
}
