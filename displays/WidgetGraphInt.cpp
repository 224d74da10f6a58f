/*
 * Intensity panel: it sets up its form and then lets the shared BPM frame build the graphs from
 * it.
 */
#include "WidgetGraphInt.h"

#include "FormTeardown.h"
#include "ui_widgetgraphint.h"

WidgetGraphInt::WidgetGraphInt(QWidget* parent, int graphCount)
    : BpmTimeGraphPanel(parent)
    , ui(std::make_unique<Ui::WidgetGraphInt>())
{
    ui->setupUi(this);
    buildBpmFrame(*ui, graphCount);
}

WidgetGraphInt::~WidgetGraphInt()
{
    FormTeardown::deleteForm(this, ui);
}
