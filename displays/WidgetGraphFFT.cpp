/*
 * Spectrum panel for the two BPMs. The constructor sets up the traces, the log axes and the combo
 * connections. It also pushes the shown signal choice to UPDATER before the selector is connected.
 * The length, source, DC and graph controls only forward their choice to the Updater, which fills
 * the containers handed out by getGraphData. replot rescales when autoscale is on and then
 * redraws. The axis combos switch between log and linear scales, and a non-positive lower bound is
 * raised before an axis turns logarithmic.
 */
#include "WidgetGraphFFT.h"

#include <iterator>

#include "FormTeardown.h"
#include "Globals.h"
#include "GraphFrame.h"
#include "PlotRefresher.h"
#include "Updater.h"
#include "VornLibrary.h"
#include "ui_widgetgraphfft.h"

namespace {

// Entries line up by position with the length combo's items, so the combo and this table must
// change together.
constexpr int LENGTHS[] = {64, 128, 256, 512, 1024, 2048, 8192};
// BPM1's record words; the Updater reads four words higher for BPM2.
constexpr int COLUMNS[] = {24, 25, 26, 27, 0, 1, 2};

constexpr int X_LOG_TICKS = 4;
constexpr int Y_LOG_TICKS = 6;
// These are the lower bounds set when an axis turns logarithmic: 10 for frequency and 1e-15 for
// amplitude. The upper default of 1000 is used when the old upper bound is not above the floor.
constexpr double X_LOG_FLOOR = 10.0;
constexpr double Y_LOG_FLOOR = 1e-15;
constexpr double LOG_DEFAULT_UPPER = 1000.0;

void setLogScale(QCPAxis* axis, int tickCount)
{
    // A fresh ticker is made on each call and setTicker replaces the axis's previous one. Eight
    // sub ticks between decades give the 2 to 9 marks of a base-10 log axis.
    QSharedPointer<QCPAxisTickerLog> ticker(new QCPAxisTickerLog);
    ticker->setLogBase(10);
    ticker->setSubTickCount(8);
    ticker->setTickCount(tickCount);
    axis->setScaleType(QCPAxis::stLogarithmic);
    axis->setTicker(ticker);
}

// A log axis cannot start at or below zero. The upper bound stays unless it
// is not above the new lower one (a range that was negative throughout).
void raiseLowerBound(QCPAxis* axis, double floor)
{
    if (axis->range().lower > 0.0)
        return;
    // Example: an x range of -5 .. 200 becomes 10 .. 200, while -5 .. 3 becomes 10 .. 1000, since
    // 3 is not above the floor.
    const double upper = axis->range().upper > floor ? axis->range().upper : LOG_DEFAULT_UPPER;
    axis->setRange(floor, upper);
}

void setLinearScale(QCPAxis* axis)
{
    axis->setScaleType(QCPAxis::stLinear);
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
}

}  // namespace

WidgetGraphFFT::WidgetGraphFFT(QWidget* parent, int graphCount)
    : QWidget(parent)
    , ui(new Ui::WidgetGraphFFT)
{
    ui->setupUi(this);
    QCustomPlot* plot = ui->graph;
    plot->setNoAntialiasingOnDrag(true);

    // getZentrims fills present0 and present1, and only a value of exactly 1 leaves a BPM's box
    // checked below.
    int present0 = 0;
    int present1 = 0;
    getZentrims(&present0, &present1);

    ui->CheckCh1->show();
    ui->CheckCh2->show();
    ui->CheckCh1->setText(QStringLiteral("BPM1"));
    ui->CheckCh2->setText(QStringLiteral("BPM2"));
    connect(ui->CheckCh1, &QCheckBox::toggled, this, &WidgetGraphFFT::chEnablesChanged);
    connect(ui->CheckCh2, &QCheckBox::toggled, this, &WidgetGraphFFT::chEnablesChanged);
    ui->CheckCh1->setChecked(present0 == 1);
    ui->CheckCh2->setChecked(present1 == 1);

    GraphFrame::showSwatch(ui->label_1_color, 0);
    GraphFrame::showSwatch(ui->label_2_color, 1);
    GraphFrame::addGraphs(plot, GraphFrame::boundedGraphCount(graphCount, GraphFrame::BPM_COUNT));

    // Called directly, before the selector is connected below, so the Updater receives the shown
    // source once at start-up.
    fftSelectorChanged(ui->selectorComboBox->currentIndex());

    connect(ui->xAxisComboBox, &QComboBox::currentIndexChanged, this, &WidgetGraphFFT::xAxesChanged);
    connect(ui->yAxisComboBox, &QComboBox::currentIndexChanged, this, &WidgetGraphFFT::yAxesChanged);
    connect(ui->fFTLengthComboBox, &QComboBox::currentIndexChanged, this, &WidgetGraphFFT::fftLengthChanged);
    connect(ui->selectorComboBox, &QComboBox::currentIndexChanged, this, &WidgetGraphFFT::fftSelectorChanged);
    // DC removal and the graph choice go straight to UPDATER's slots without passing through this
    // panel.
    connect(ui->removeDCCheckBox, &QCheckBox::toggled, UPDATER, &Updater::ChangeFFTremoveDC);
    connect(ui->comboBoxGraph, &QComboBox::currentIndexChanged, UPDATER, &Updater::ChangeFFTgraph);
    connect(plot, &QCustomPlot::mousePress, this, &WidgetGraphFFT::graphClicked);

    GraphFrame::applyBackground(plot, GraphFrame::PROVISIONAL_GRADIENT_END);
    m_graphData = GraphFrame::attachContainers(plot);
    GraphFrame::styleAxes(plot);

    // Both axes start logarithmic. In the axis combos, item 0 is the log choice and any other item
    // is linear.
    setLogScale(plot->yAxis, Y_LOG_TICKS);
    setLogScale(plot->xAxis, X_LOG_TICKS);
    plot->xAxis->grid()->setSubGridVisible(true);
    plot->yAxis->grid()->setSubGridVisible(true);
    // Both start ranges lie above zero, as a logarithmic axis requires.
    plot->yAxis->setRange(1e-12, LOG_DEFAULT_UPPER);
    plot->xAxis->setRange(10, LOG_DEFAULT_UPPER);
    GraphFrame::setInteractions(plot);

    m_refresher = new PlotRefresher(plot);
}

WidgetGraphFFT::~WidgetGraphFFT()
{
    FormTeardown::deleteForm(this, ui);
}

QSharedPointer<QCPGraphDataContainer> WidgetGraphFFT::getGraphData(int index) const
{
    return GraphFrame::containerAt(m_graphData, index);
}

void WidgetGraphFFT::setAxisLabels(const QString& xLabel, const QString& yLabel)
{
    m_frequencyLabel = xLabel;
    GraphFrame::setAxisLabels(ui->graph, xLabel, yLabel);
    // The given label is stored for later and the rate state is applied again, so an unknown rate
    // keeps its notice even after new labels arrive.
    setRateKnown(m_rateKnown);
}

void WidgetGraphFFT::setRateKnown(bool known)
{
    m_rateKnown = known;
    ui->graph->xAxis->setLabel(known ? m_frequencyLabel
                                     : tr("Frequency unknown: the display rate is unknown, no spectrum is computed"));
}

void WidgetGraphFFT::setBpmHidden(bool hideBpm1, bool hideBpm2)
{
    ui->CheckCh1->setVisible(!hideBpm1);
    ui->label_1_color->setVisible(!hideBpm1);
    ui->CheckCh2->setVisible(!hideBpm2);
    ui->label_2_color->setVisible(!hideBpm2);
}

int WidgetGraphFFT::fftLengthForIndex(int index)
{
    if (index < 0 || index >= int(std::size(LENGTHS)))
        return LENGTHS[0];
    return LENGTHS[index];
}

int WidgetGraphFFT::sourceColumnForIndex(int index)
{
    if (index < 0 || index >= int(std::size(COLUMNS)))
        return 0;
    return COLUMNS[index];
}

void WidgetGraphFFT::replot()
{
    if (ui->checkBoxAutoscale->isChecked())
        GraphFrame::rescaleToVisible(ui->graph);
    m_refresher->replot();
}

void WidgetGraphFFT::xAxesChanged(int index)
{
    QCPAxis* axis = ui->graph->xAxis;
    if (index == 0) {
        // The scale type is set before the bound is raised, and setLogScale then sets it once more
        // together with the log ticker.
        axis->setScaleType(QCPAxis::stLogarithmic);
        raiseLowerBound(axis, X_LOG_FLOOR);
        setLogScale(axis, X_LOG_TICKS);
    } else {
        setLinearScale(axis);
    }
}

void WidgetGraphFFT::yAxesChanged(int index)
{
    QCPAxis* axis = ui->graph->yAxis;
    if (index == 0) {
        axis->setScaleType(QCPAxis::stLogarithmic);
        raiseLowerBound(axis, Y_LOG_FLOOR);
        setLogScale(axis, Y_LOG_TICKS);
    } else {
        setLinearScale(axis);
        // Only the y axis is rescaled to the data when it turns linear; the x axis keeps its
        // range.
        axis->rescale(true);
    }
}

void WidgetGraphFFT::fftLengthChanged(int index)
{
    UPDATER->setFFTlength(fftLengthForIndex(index));
}

void WidgetGraphFFT::graphClicked(QMouseEvent* event)
{
    // The clicked pixel is converted through the current axis scales, log or linear, and both
    // values are shown in exponent form with three decimals.
    const QPoint pixel = event->position().toPoint();
    const double x = ui->graph->xAxis->pixelToCoord(pixel.x());
    const double y = ui->graph->yAxis->pixelToCoord(pixel.y());
    ui->lineEditCursorX->setText(QString::number(x, 'e', 3));
    ui->lineEditCursorY->setText(QString::number(y, 'e', 3));
}

void WidgetGraphFFT::fftSelectorChanged(int index)
{
    UPDATER->setFFTsource(sourceColumnForIndex(index));
}

void WidgetGraphFFT::chEnablesChanged()
{
    // Presence is queried anew on every toggle and applied together with both boxes' states.
    GraphFrame::applyPresence(ui->graph, GraphFrame::queryPresence(), ui->CheckCh1, ui->CheckCh2);
}

void WidgetGraphFFT::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The gradient is rebuilt for the new height after the base class has handled the resize.
    GraphFrame::applyBackground(ui->graph, ui->graph->height() - 1);
}
