/*
 * Builds and drives the time-graph frame that the derived panels share. buildFrame wires the
 * form's boxes, adds the graphs, attaches the data containers and creates the refresher. It must
 * run before the other methods, because they all reach the plot through m_form. The x label shows
 * either the stored time label or the record-number label, depending on m_timeScaleKnown. Each
 * switch between the two asks replot to rescale the keys once.
 */
#include "TimeGraphPanel.h"

#include <QCheckBox>
#include <QLabel>

#include "GraphFrame.h"
#include "PlotRefresher.h"

TimeGraphPanel::TimeGraphPanel(QWidget* parent)
    : QWidget(parent)
{
}

TimeGraphPanel::~TimeGraphPanel() = default;

void TimeGraphPanel::buildFrame(const FormControls& form, int graphCount, const std::function<void()>& onToggle)
{
    m_form = form;
    QCustomPlot* graph = m_form.plot;
    graph->setNoAntialiasingOnDrag(true);

    // Each box is connected before it is checked, so setChecked(true) already runs onToggle for
    // any box that starts unchecked. Boxes and swatches share one index, so the swatch list needs
    // at least as many entries as the box list.
    for (int i = 0; i < m_form.boxes.size(); ++i) {
        m_form.boxes[i]->show();
        m_form.swatches[i]->show();
        connect(m_form.boxes[i], &QCheckBox::toggled, this, onToggle);
        m_form.boxes[i]->setChecked(true);
    }

    GraphFrame::addGraphs(graph, GraphFrame::boundedGraphCount(graphCount, int(m_form.swatches.size())));
    for (int i = 0; i < m_form.swatches.size(); ++i)
        GraphFrame::showSwatch(m_form.swatches[i], i);

    GraphFrame::setInitialTimeRanges(graph);
    GraphFrame::applyBackground(graph, GraphFrame::PROVISIONAL_GRADIENT_END);
    m_graphData = GraphFrame::attachContainers(graph);
    GraphFrame::styleAxes(graph);
    GraphFrame::setInteractions(graph);

    m_refresher = new PlotRefresher(graph);
}

QSharedPointer<QCPGraphDataContainer> TimeGraphPanel::getGraphData(int index) const
{
    return GraphFrame::containerAt(m_graphData, index);
}

void TimeGraphPanel::setYNumberFormat(const QString& format, int precision)
{
    GraphFrame::setYNumberFormat(m_form.plot, format, precision);
}

void TimeGraphPanel::setAxisLabels(const QString& xLabel, const QString& yLabel)
{
    // The time label is stored even while the rate is unknown, so setTimeScaleKnown(true) can put
    // it back later.
    m_timeLabel = xLabel;
    GraphFrame::setAxisLabels(m_form.plot, m_timeScaleKnown ? xLabel : unknownRateLabel(), yLabel);
}

void TimeGraphPanel::setTimeScaleKnown(bool known)
{
    // An unchanged state returns here, so a repeated call does not force another key rescale.
    if (known == m_timeScaleKnown)
        return;
    m_timeScaleKnown = known;
    m_form.plot->xAxis->setLabel(known ? m_timeLabel : unknownRateLabel());
    // Seconds and record numbers differ by the rate: the old range shows nothing of the new keys.
    m_rescaleKeys = true;
}

QString TimeGraphPanel::unknownRateLabel()
{
    return tr("Record number (display rate unknown: no time scale)");
}

void TimeGraphPanel::replot()
{
    // Autoscale takes precedence through rescaleToVisible. Otherwise only a pending key change
    // rescales x, and the flag is cleared either way so that rescale happens at most once per
    // switch.
    if (m_form.autoscale->isChecked()) {
        GraphFrame::rescaleToVisible(m_form.plot);
    } else if (m_rescaleKeys) {
        m_form.plot->xAxis->rescale(true);
    }
    m_rescaleKeys = false;
    m_refresher->replot();
}

void TimeGraphPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The form's own size is set before the frame exists.
    if (m_form.plot)
        GraphFrame::applyBackground(m_form.plot, m_form.plot->height() - 1);
}
