/*
 * Position panel: the form is set up before the shared BPM frame is built from it, and the axis is
 * only stored here.
 */
#include "WidgetGraphPos.h"

#include "FormTeardown.h"
#include "ui_widgetgraphpos.h"

WidgetGraphPos::WidgetGraphPos(QWidget* parent, int axis, int graphCount)
    : BpmTimeGraphPanel(parent)
    , ui(std::make_unique<Ui::WidgetGraphPos>())
    , m_axis(axis)
{
    ui->setupUi(this);
    buildBpmFrame(*ui, graphCount);
}

WidgetGraphPos::~WidgetGraphPos()
{
    FormTeardown::deleteForm(this, ui);
}
