/*
 * A dialog that writes the display records read at save time to a text file: a measurement header
 * with the operator's comment, a line naming the chosen columns, then one row per record. A press
 * of Save runs saveData. It reads a snapshot and stops if the read is incomplete. It then finds a
 * path, asking for one if the field is empty, and asks whether an existing file is overwritten or
 * appended to. Finally it rebuilds the column flags from the check boxes, writes the text as UTF-8
 * and reports the result in the status line. m_stamp supplies the time for the header, the
 * proposed file name and the status line.
 */
#include "WindowSaveData.h"

#include <algorithm>

#include <QCheckBox>
#include <QFile>
#include <QPushButton>

#include "DisplaySnapshot.h"
#include "FormTeardown.h"
#include "Globals.h"
#include "MailboxComm.h"
#include "MeasurementFileWriter.h"
#include "Prompts.h"
#include "ui_windowsavedata.h"

WindowSaveData::WindowSaveData(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::WindowSaveData)
{
    ui->setupUi(this);
    connect(ui->selectPathButton, &QAbstractButton::released, this, &WindowSaveData::getPath);
    // clicked fires for every button of the box; saveData ignores each one whose text lacks
    // "Save".
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &WindowSaveData::saveData);
    ui->buttonBox->addButton(tr("Save"), QDialogButtonBox::ApplyRole);
    // The box and the slider mirror each other; setValue emits valueChanged only when the value
    // changes, so the pair settles after one round.
    connect(ui->nrSampBox, &QSpinBox::valueChanged, ui->nrSampSlider, &QSlider::setValue);
    connect(ui->nrSampSlider, &QSlider::valueChanged, ui->nrSampBox, &QSpinBox::setValue);
    // Read once here so that columnHeader and dataRow have flags before the first save.
    copyColumnFlags();
    // Room for the status of a file four or five folders deep; a longer path
    // makes the dialog taller rather than cut the status off.
    const QString deepFolders = QStringLiteral("/home/operator/measurements/2026/beamline-commissioning/"
                                               "feedback-tuning/position-stability/run-0000/");
    ui->statusLabel->reserveFor(QStringLiteral("00:00:00") + tr(": Saved as: ") +
                                wrappablePath(deepFolders + QStringLiteral("VORN_meas_2026-12-12_16-06-09.csv")) +
                                tr(" (display rate unknown: no times, \"nan\" in Rel. time)"));
}

WindowSaveData::~WindowSaveData()
{
    FormTeardown::deleteForm(this, ui);
}

void WindowSaveData::setStampSource(FileStampSource source)
{
    m_stamp = std::move(source);
}

QString WindowSaveData::fileHeader() const
{
    const QString crlf = QStringLiteral("\r\n");
    // The two CRLFs after the comment end its line and leave one empty line before the column
    // line.
    return measurementFileHeader(m_stamp()) + crlf + QStringLiteral("Comment: ") +
           ui->commentTextEdit->toPlainText() + crlf + crlf;
}

QString WindowSaveData::columnHeader() const
{
    return DisplayDataColumns::columnHeader(m_columns);
}

QString WindowSaveData::dataRow(const DisplayRecord& record, unsigned i) const
{
    // A rate the controller did not report gives no times.
    const bool rateKnown = !MAILBOX_COMM || MAILBOX_COMM->displayRateKnown();
    // A frequency of 0 stands for the unknown rate; the save status then notes "nan" in Rel. time.
    return DisplayDataColumns::dataRow(record, i, m_columns, rateKnown ? loadSampFreq() : 0);
}

void WindowSaveData::getPath()
{
    const QString proposal = measurementFileName(QStringLiteral("VORN_meas_"), m_stamp().time);
    ui->pathLineEdit->setText(
        Prompts::saveFileName(this, tr("Select filename..."), proposal, tr("CSV files (*.csv)")));
}

void WindowSaveData::saveData(QAbstractButton* button)
{
    // A null button, or any other button of the box, writes nothing.
    if (!button || !button->text().contains(QLatin1String("Save")))
        return;

    // Rows come only from records that were really read.
    const DisplaySnapshot snapshot = readDisplaySnapshot();
    // Checked before any path prompt, so a failed read neither asks for a file nor touches one.
    if (!snapshot.complete()) {
        Prompts::warning(this, tr("Cannot read display data"),
                         tr("The display data could not be read:\n%1\n\nNothing was saved.").arg(snapshot.error));
        ui->statusLabel->setText(statusTime() + tr(": Not saved: display data could not be read"));
        return;
    }

    if (ui->pathLineEdit->text().isEmpty())
        getPath();
    const QString path = ui->pathLineEdit->text();
    if (path.isEmpty())
        return;  // the file dialog was cancelled

    bool replace = false;
    // Yes replaces the file and No appends to it; Cancel or any other answer leaves it untouched.
    if (QFile::exists(path)) {
        const QMessageBox::StandardButton answer = Prompts::warning(
            this, tr("File exists"),
            tr("File: ") + path +
                tr(" already exist.\n\nOverwrite file?\n\nYes - overwrite file\nNo - append to existing file\n"
                   "Cancel - cancel writing to file"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Yes)
            replace = true;
        else if (answer != QMessageBox::No)
            return;
    }

    // Refreshed just before the text is built, so the column line and the rows follow the boxes as
    // they stand at this save.
    copyColumnFlags();
    QString text = fileHeader() + columnHeader();
    // The smaller of the requested count and the records read: 1000 asked with 600 read gives 600
    // rows.
    const size_t rows = std::min(size_t(ui->nrSampBox->value()), snapshot.records.size());
    for (size_t i = 0; i < rows; ++i)
        text += dataRow(snapshot.records[i], unsigned(i));
    const QByteArray bytes = text.toUtf8();

    // Appending adds the whole text, header and column line included, after the file's existing
    // content.
    const FileWriteResult result = replace ? replaceFile(path, bytes) : appendToFile(path, bytes);
    if (!result.ok) {
        Prompts::warning(this, tr("Saving failed"),
                         tr("File: %1 could not be written:\n%2\n\nNothing was saved.").arg(path, result.error));
        ui->statusLabel->setText(statusTime() + tr(": Saving failed: ") + wrappablePath(path));
        return;
    }
    QString saved = statusTime() + tr(": Saved as: ") + wrappablePath(path);
    if (MAILBOX_COMM && !MAILBOX_COMM->displayRateKnown())
        saved += tr(" (display rate unknown: no times, \"nan\" in Rel. time)");
    ui->statusLabel->setText(saved);
}

void WindowSaveData::copyColumnFlags()
{
    using namespace DisplayDataColumns;
    // Position c in this list is column c of DisplayDataColumns; reordering a box here moves it to
    // another column.
    const QCheckBox* boxes[COUNT] = {
        ui->checkZentrimch1_2, ui->checkZentrimch2_2, ui->checkZentrimch3,   ui->checkZentrimch4,
        ui->checkZentrimch1,   ui->checkZentrimch2,   ui->checkZentrimch3_2, ui->checkZentrimch4_2,
        ui->checkBPMposX,      ui->checkBPMposY,      ui->checkBPMi0,
        ui->checkBPMposX_2,    ui->checkBPMposY_2,    ui->checkBPMi0_2,
        ui->checkOrvanech1,    ui->checkOrvanech2,    ui->checkOrvanech3,    ui->checkOrvanech4};
    for (int c = 0; c < COUNT; ++c)
        m_columns[size_t(c)] = boxes[c]->isChecked();
}

QString WindowSaveData::wrappablePath(QString path)
{
    // A line may break after each folder: a long path wraps under the buttons
    // rather than widen the dialog and move them.
    return path.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
}

QString WindowSaveData::statusTime() const
{
    return m_stamp().time.toString(QStringLiteral("hh:mm:ss"));
}
