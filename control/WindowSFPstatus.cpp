/*
 * Shows the devices on up to four SFP ports in a table with one column per port: picture, name,
 * serial, version and hardware version. The table refreshes on a timer and whenever the dialog is
 * shown. Each refresh first clears the cells. It reads the mailbox's port info and fills columns
 * only while the dialog is visible and a mailbox link exists.
 */
#include "WindowSFPstatus.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTableWidgetItem>
#include <QTimer>

#include <array>

#include "DeviceCatalogue.h"
#include "FormTeardown.h"
#include "Globals.h"
#include "MailboxComm.h"
#include "SfpFormat.h"
#include "ui_windowsfpstatus.h"

namespace {
constexpr int PORT_COUNT = 4;
}  // namespace

WindowSFPstatus::WindowSFPstatus(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::WindowSFPstatus)
{
    ui->setupUi(this);
    // The dialog is not shown yet, so this first call only clears the cells and sets the header
    // resize modes.
    updateSFPdata();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &WindowSFPstatus::updateSFPdata);
    m_timer->start(REFRESH_MS);
}

WindowSFPstatus::~WindowSFPstatus()
{
    FormTeardown::deleteForm(this, ui);
}

void WindowSFPstatus::updateSFPdata()
{
    QTableWidget* table = ui->SFPsTable;
    // Clearing before each fill means a port whose id has become 0 shows a blank column rather
    // than the previous device.
    table->clearContents();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(RowImage, QHeaderView::Stretch);
    // Hidden, nothing is looked up: the cells stay clear until the dialog is shown.
    if (!isVisible() || !MAILBOX_COMM)
        return;
    const std::array<SfpInfo, 4> ports = MAILBOX_COMM->sfpInfo();
    fillTable(ports.data());
}

void WindowSFPstatus::fillTable(const SfpInfo ports[4])
{
    QTableWidget* table = ui->SFPsTable;
    for (int port = 0; port < PORT_COUNT; ++port) {
        const SfpInfo& entry = ports[port];
        // A port with id 0 gets no items, so its column stays blank from the clear.
        if (entry.id == 0)
            continue;
        const QString id = sfpIdText(entry.id);

        // A picture that cannot be loaded leaves the decoration empty.
        QPixmap picture(deviceImageFromId(id));
        // Each item set into the table is owned by the table, and clearContents deletes it on the
        // next refresh.
        auto* image = new QTableWidgetItem;
        if (!picture.isNull())
            image->setData(Qt::DecorationRole, picture.scaled(PICTURE_SIZE, PICTURE_SIZE, Qt::KeepAspectRatio,
                                                              Qt::SmoothTransformation));
        table->setItem(RowImage, port, image);
        table->setItem(RowName, port, new QTableWidgetItem(deviceNameFromId(id)));
        table->setItem(RowSerial, port, new QTableWidgetItem(QString::number(entry.serial)));
        table->setItem(RowVersion, port, new QTableWidgetItem(sfpVersionText(entry.version)));
        table->setItem(RowHwVersion, port, new QTableWidgetItem(QString::number(entry.hwVersion)));
    }
}

void WindowSFPstatus::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // After the base handler the dialog counts as visible, so the table fills at once instead of
    // waiting for the next tick.
    updateSFPdata();
}
