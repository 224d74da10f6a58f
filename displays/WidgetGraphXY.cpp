/*
 * Shows a scatter of one BPM's positions with its ROI and ROC rectangles and a setpoint marker,
 * and lets a click set the setpoint. Graph 0 holds the positions handed out by getGraphData. Graph
 * 1 is the marker, which updateGraphXY rebuilds from the controller's setpoint and regulation
 * code. A click is checked against the stored ROI and the regulation code before anything goes to
 * MAILBOX_COMM; the marker is then redrawn and XYchanged is emitted. The ROC rectangle's corners
 * also serve as its limits, since resetZoom and the marker read them back.
 */
#include "WidgetGraphXY.h"

#include <cmath>

#include "ConfigSettings.h"
#include "FormTeardown.h"
#include "Globals.h"
#include "GraphFrame.h"
#include "MailboxComm.h"
#include "PlotRefresher.h"
#include "Prompts.h"
#include "QsLog.h"
#include "ui_widgetgraphxy.h"

namespace {

const QColor MARKER_COLOUR(0, 191, 250);
const QColor ROI_COLOUR(50, 250, 50, 240);
const QColor ROC_COLOUR(250, 70, 70, 240);
constexpr double RECT_PEN_WIDTH = 1.5;
// A zoom reset leaves one percent beyond the ROC on each side; for example, an ROC half-width of
// 500 gives a range of -505 .. 505.
constexpr double ZOOM_MARGIN = 1.01;

// NaN-safe: a coordinate or a limit that is not a number is never inside.
bool within(double value, double limit)
{
    // Limits are half-widths around zero: with a limit of 250, the value 300 is outside and -250
    // is inside.
    return std::isfinite(value) && std::isfinite(limit) && std::abs(value) <= limit;
}

}  // namespace

WidgetGraphXY::WidgetGraphXY(int bpmIndex, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::WidgetGraphXY)
    , m_bpm(bpmIndex)
{
    ui->setupUi(this);
    QCustomPlot* plot = ui->graph;

    QCPGraph* positions = plot->addGraph();
    // BPM index 0 takes the first graph colour, and any other index takes the second.
    positions->setPen(QPen(GraphFrame::graphColour(m_bpm == 0 ? 0 : 1), 1));
    positions->setLineStyle(QCPGraph::lsNone);
    positions->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, 2));
    // The container is created here and never replaced afterwards, so whoever fills it through
    // getGraphData keeps filling the drawn graph.
    m_graphData = QSharedPointer<QCPGraphDataContainer>::create();
    positions->setData(m_graphData);

    QCPGraph* marker = plot->addGraph();
    marker->setPen(QPen(MARKER_COLOUR, 2));
    marker->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, 15));
    marker->setLineStyle(QCPGraph::lsLine);
    // The marker stays hidden until updateGraphXY first runs.
    marker->setVisible(false);

    m_roiRect = new QCPItemRect(plot);
    m_roiRect->setPen(QPen(ROI_COLOUR, RECT_PEN_WIDTH));
    m_rocRect = new QCPItemRect(plot);
    m_rocRect->setPen(QPen(ROC_COLOUR, RECT_PEN_WIDTH));

    // The limits as stored, whatever the ROC/ROI dialog's fields could show of
    // them; one the file does not give is not drawn as a value.
    double roiX = 0.0, roiY = 0.0, rocPercent = 0.0;
    QStringList unread;
    CONFIG_SETTINGS->loadROCandROI(&roiX, &roiY, nullptr, nullptr, &rocPercent, m_bpm, &unread);
    // The ROC is stored in percent and scaled from the ROI. Example: an ROI of 1000 by 500 with an
    // ROC of 80 puts the ROC corners at ±800 and ±400.
    setRoiRects(roiX, roiY, rocPercent / 100.0);
    // setRoiRects shows both rectangles; visibility is then set again from the keys that could not
    // be read, and the ROC also needs RocX.
    const bool roiRead = !unread.contains(QStringLiteral("RoiX")) && !unread.contains(QStringLiteral("RoiY"));
    m_roiRect->setVisible(roiRead);
    m_rocRect->setVisible(roiRead && !unread.contains(QStringLiteral("RocX")));

    GraphFrame::applyBackground(plot, plot->height() - 1);

    // Wheel zoom only: a drag or a selection would fight with click-to-set.
    plot->setInteraction(QCP::iRangeZoom);
    // The target button toggles, and graphClicked acts only while it is checked.
    ui->targetEnable->setCheckable(true);

    connect(plot, &QCustomPlot::mousePress, this, &WidgetGraphXY::graphClicked);
    connect(ui->resetZoomButton, &QPushButton::released, this, &WidgetGraphXY::resetZoom);

    // This notice is placed by axis-rect ratio, so it stays in the top-left corner when zooming;
    // it is hidden while its text is empty.
    m_markerNote = new QCPItemText(plot);
    m_markerNote->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_markerNote->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_markerNote->position->setCoords(0.01, 0.01);
    m_markerNote->setColor(Qt::white);
    m_markerNote->setBrush(QColor(0, 0, 0, 170));
    m_markerNote->setPadding(QMargins(4, 2, 4, 2));
    m_markerNote->setVisible(false);

    styleAxes();
    m_refresher = new PlotRefresher(plot);
    // The zoom reset comes after the ROC rectangle has its corners, because the axis ranges are
    // taken from them.
    resetZoom();
}

WidgetGraphXY::~WidgetGraphXY()
{
    FormTeardown::deleteForm(this, ui);
}

QSharedPointer<QCPGraphDataContainer> WidgetGraphXY::getGraphData() const
{
    return m_graphData;
}

void WidgetGraphXY::styleAxes()
{
    QCustomPlot* plot = ui->graph;
    const QPen white(Qt::white, 1);
    plot->xAxis->setTickLabelColor(Qt::white);
    plot->yAxis->setTickLabelColor(Qt::white);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setTickPen(white);
        axis->setSubTickPen(white);
    }
    plot->yAxis->setBasePen(white);
    plot->xAxis->setBasePen(white);

    const QString bpm = m_bpm == 0 ? QStringLiteral("BPM1") : QStringLiteral("BPM2");
    plot->xAxis->setLabel(QStringLiteral("Horizontal position %1 [um]").arg(bpm));
    plot->yAxis->setLabel(QStringLiteral("Vertical position %1 [um]").arg(bpm));
    plot->xAxis->setLabelColor(Qt::white);
    plot->yAxis->setLabelColor(Qt::white);
}

void WidgetGraphXY::setRoiRects(double roiX, double roiY, double rocFraction)
{
    setRoiRect(roiX, roiY);
    setRocRect(roiX * rocFraction, roiY * rocFraction);
}

void WidgetGraphXY::setRoiRect(double a, double b)
{
    // topLeft holds (a, -b) and bottomRight holds (-a, b). resetZoom and updateGraphXY read the
    // half-widths back from these particular corners, so the order matters.
    m_roiRect->topLeft->setCoords(a, -b);
    m_roiRect->bottomRight->setCoords(-a, b);
    m_roiRect->setVisible(true);
}

void WidgetGraphXY::setRocRect(double a, double b)
{
    m_rocRect->topLeft->setCoords(a, -b);
    m_rocRect->bottomRight->setCoords(-a, b);
    m_rocRect->setVisible(true);
}

void WidgetGraphXY::replot()
{
    m_refresher->replot();
}

void WidgetGraphXY::resetZoom()
{
    // The plot refuses an empty range, so an ROC of 0 by 0 leaves the axes as they are.
    QCustomPlot* plot = ui->graph;
    // For half-widths a and b, both ranges run from minus to plus 1.01 times them; for example, a
    // = 400 gives an x range of -404 .. 404.
    plot->yAxis->setRange(m_rocRect->topLeft->coords().y() * ZOOM_MARGIN,
                          m_rocRect->bottomRight->coords().y() * ZOOM_MARGIN);
    plot->xAxis->setRange(m_rocRect->bottomRight->coords().x() * ZOOM_MARGIN,
                          m_rocRect->topLeft->coords().x() * ZOOM_MARGIN);
}

WidgetGraphXY::Marker WidgetGraphXY::markerFor(int regulationCode, int bpm, int bpmSelX, int bpmSelY)
{
    // A BPM feeds an axis when it is the BPM selected for that axis. Codes 0 and 2 mark only the X
    // setpoint, 3 and 4 only the Y setpoint, and 1 both; any other code gives no marker.
    const bool feedsX = bpm == bpmSelX;
    const bool feedsY = bpm == bpmSelY;
    switch (regulationCode) {
    case 0:
    case 2:
        return feedsX ? Marker::VerticalLine : Marker::None;
    case 1:
        // With code 1, a BPM that feeds both axes gets a point. One that feeds a single axis gets
        // a line at that axis's setpoint.
        if (feedsX && feedsY)
            return Marker::Point;
        if (feedsX)
            return Marker::VerticalLine;
        if (feedsY)
            return Marker::HorizontalLine;
        return Marker::None;
    case 3:
    case 4:
        return feedsY ? Marker::HorizontalLine : Marker::None;
    default:
        return Marker::None;
    }
}

WidgetGraphXY::ClickAction WidgetGraphXY::clickAction(int regulationCode, int bpm, int bpmSelX, int bpmSelY,
                                                      double x, double y, double roiX, double roiY)
{
    ClickAction action;
    switch (regulationCode) {
    case 0:
    case 2:
        // The X loop's setpoint moves whichever BPM feeds it.
        action.rejected = !within(x, roiX);
        action.setX = !action.rejected;
        break;
    case 1:
        // Both coordinates must lie within the ROI even when this BPM feeds only one loop or none.
        // A BPM that feeds neither loop is then not rejected, but nothing is set.
        action.rejected = !within(x, roiX) || !within(y, roiY);
        action.setX = !action.rejected && bpm == bpmSelX;
        action.setY = !action.rejected && bpm == bpmSelY;
        break;
    case 3:
    case 4:
        // Y-only codes check and set only y, whichever BPM feeds it.
        action.rejected = !within(y, roiY);
        action.setY = !action.rejected;
        break;
    default:
        break;
    }
    return action;
}

void WidgetGraphXY::showMarkerNote(const QString& text)
{
    m_markerNote->setText(text);
    m_markerNote->setVisible(!text.isEmpty());
}

void WidgetGraphXY::updateGraphXY()
{
    double setX = 0.0, setY = 0.0;
    // The setpoint counts as read only when the call returns zero or more and both values are
    // finite.
    const bool setpointRead =
        MAILBOX_COMM->getSetpoint(&setX, &setY, nullptr) >= 0 && std::isfinite(setX) && std::isfinite(setY);

    // Graph 1 is the marker added in the constructor. Its data is cleared on every call, so no
    // point from an earlier reading remains.
    QCPGraph* marker = ui->graph->graph(1);
    marker->setVisible(true);
    const int selX = BPM_SEL_X;
    const int selY = BPM_SEL_Y;
    // The line ends come from the ROC corners: a vertical line spans -rocY .. rocY and a
    // horizontal line spans rocX .. -rocX.
    const double rocX = m_rocRect->topLeft->coords().x();
    const double rocY = m_rocRect->bottomRight->coords().y();
    marker->data()->clear();

    // A failed read draws no marker: the setpoint is not known to be anywhere.
    int codeRead = 0;
    const RegulationCode code = MAILBOX_COMM->getPIDconf(&codeRead);
    Marker kind = Marker::None;
    // A failed code read names what is missing in the notice. A marker kind that needs an unread
    // setpoint is dropped with its own notice, and otherwise the notice is cleared.
    if (codeRead < 0) {
        showMarkerNote(tr("Setpoint marker: no reading of the regulated axes"));
    } else {
        kind = markerFor(code, m_bpm, selX, selY);
        if (kind != Marker::None && !setpointRead) {
            kind = Marker::None;
            showMarkerNote(tr("Setpoint marker: no reading of the setpoint"));
        } else {
            showMarkerNote(QString());
        }
    }

    switch (kind) {
    case Marker::VerticalLine:
        marker->addData(setX, -rocY);
        marker->addData(setX, rocY);
        // The line style joins the two points into a line, and ssNone hides the crosses at its
        // ends.
        marker->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone, MARKER_SIZE));
        break;
    case Marker::HorizontalLine:
        marker->addData(rocX, setY);
        marker->addData(-rocX, setY);
        marker->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone, MARKER_SIZE));
        break;
    case Marker::Point:
        marker->addData(setX, setY);
        // A single point has no segment, so only its cross shows.
        marker->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, MARKER_SIZE));
        break;
    case Marker::None:
        break;
    }
    // With no marker the data is empty, so any line style left from an earlier call draws nothing.
    if (kind != Marker::None)
        marker->setLineStyle(QCPGraph::lsLine);
    replot();
}

void WidgetGraphXY::refuseClick(const QString& why)
{
    const QString bpm = m_bpm == 0 ? QStringLiteral("BPM1") : QStringLiteral("BPM2");
    // Each refusal is both logged and shown, and the callers return right after it, before any
    // setpoint is sent.
    QLOG_WARN() << QStringLiteral("Click on the %1 scatter not acted on: %2; no setpoint sent").arg(bpm, why);
    Prompts::warning(nullptr, tr("Setpoint not set"),
                     tr("The setpoint was not changed: %1.\n\nNo setpoint was sent to the controller.").arg(why));
}

void WidgetGraphXY::graphClicked(QMouseEvent* event)
{
    const QPoint pixel = event->position().toPoint();
    const double x = ui->graph->xAxis->pixelToCoord(pixel.x());
    const double y = ui->graph->yAxis->pixelToCoord(pixel.y());

    // Without a checked target button, or with a user level other than USER_LEVEL_USER or
    // USER_LEVEL_ADMIN, the click is ignored without any prompt.
    if (!ui->targetEnable->isChecked() || (USER_LEVEL != USER_LEVEL_USER && USER_LEVEL != USER_LEVEL_ADMIN))
        return;

    // Checked against the ROI as stored, read anew at every click.
    double roiX = 0.0, roiY = 0.0;
    QStringList unread;
    // Only the ROI half-widths are read here. unread may name a key bare or with its group, and
    // both forms are checked below.
    CONFIG_SETTINGS->loadROCandROI(&roiX, &roiY, nullptr, nullptr, nullptr, m_bpm, &unread);
    // A failed read is no code: taken as 0 it would move the X loop of a
    // controller that regulates Y only.
    int codeRead = 0;
    const RegulationCode code = MAILBOX_COMM->getPIDconf(&codeRead);
    if (codeRead < 0) {
        refuseClick(tr("the regulated axes could not be read from the controller (getPIDconf failed)"));
        return;
    }
    // The action is computed first, but a missing limit refuses the click before the rejection
    // result is looked at.
    const ClickAction action = clickAction(code, m_bpm, BPM_SEL_X, BPM_SEL_Y, x, y, roiX, roiY);
    // A limit the file holds no number for checks nothing: the click is refused, naming it.
    QStringList missing;
    const QString group = m_bpm == 0 ? QStringLiteral("ROCandROI") : QStringLiteral("ROCandROI2");
    // Codes 0 to 2 need RoiX and codes 1 to 4 need RoiY. For example, code 3 checks only RoiY, so
    // an unread RoiX alone does not refuse the click.
    const bool needsX = code >= 0 && code <= 2;
    const bool needsY = code >= 1 && code <= 4;
    for (const QString& name : {QStringLiteral("RoiX"), QStringLiteral("RoiY")}) {
        const QString full = group + QLatin1Char('/') + name;
        const bool needed = name.endsWith(QLatin1Char('X')) ? needsX : needsY;
        if (needed && (unread.contains(name) || unread.contains(full)))
            missing << full;
    }
    if (!missing.isEmpty()) {
        refuseClick(tr("the configuration file holds no usable %1, so the click cannot be checked against the "
                       "Region of Interest")
                        .arg(missing.join(tr(" and "))));
        return;
    }
    // A click outside the ROI gets an information prompt rather than a warning, and nothing is
    // sent.
    if (action.rejected) {
        Prompts::information(nullptr, QStringLiteral("Invalid setpoint"),
                             QStringLiteral("Setpoint was set outside Region of Interest.\n\n"), QMessageBox::Ok);
        return;
    }
    // With code 1, a BPM selected for both axes sends both coordinates. A BPM selected for neither
    // sends nothing, but the marker is still redrawn and XYchanged is still emitted.
    if (action.setX)
        MAILBOX_COMM->setSetpointX(x);
    if (action.setY)
        MAILBOX_COMM->setSetpointY(y);

    // The marker is rebuilt from a fresh read of the controller's setpoint, so it shows what the
    // controller holds rather than where the click landed.
    updateGraphXY();
    emit XYchanged();
}

void WidgetGraphXY::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The background gradient is rebuilt for the new height after the base class has handled the
    // resize.
    GraphFrame::applyBackground(ui->graph, ui->graph->height() - 1);
}
