/*
 * Turns display records into the text lines of a saved display-data file. name and value map each
 * column to a header label and to a word of the record. columnHeader and dataRow walk the columns
 * in enum order and write only the flagged ones, so each row's values line up under the header's
 * names.
 */
#include "DisplayDataColumns.h"

#include "Globals.h"

namespace DisplayDataColumns {

namespace {
const QString SEPARATOR = QStringLiteral(", ");
const QString LINE_END = QStringLiteral("\r\n");

// Six significant digits: 0.1234567 becomes "0.123457" and 1234567 becomes "1.23457e+06".
QString number(double v) { return QString::number(v, 'g', 6); }
}  // namespace

QString name(Column column)
{
    switch (column) {
    case Zentrim1Ch1: case Zentrim1Ch2: case Zentrim1Ch3: case Zentrim1Ch4:
        // The channel number comes from the distance to the block's first member: Zentrim1Ch3 is
        // two past Zentrim1Ch1, which gives "Zentrim Ch3".
        return QStringLiteral("Zentrim Ch") + QString::number(column - Zentrim1Ch1 + 1);
    case Zentrim2Ch1: case Zentrim2Ch2: case Zentrim2Ch3: case Zentrim2Ch4:
        return QStringLiteral("Zentrim2 Ch") + QString::number(column - Zentrim2Ch1 + 1);
    case Bpm1PosX: return QStringLiteral("BPM1 Pos X");
    case Bpm1PosY: return QStringLiteral("BPM1 Pos Y");
    case Bpm1I0: return QStringLiteral("BPM1 I0");
    case Bpm2PosX: return QStringLiteral("BPM2 Pos X");
    case Bpm2PosY: return QStringLiteral("BPM2 Pos Y");
    case Bpm2I0: return QStringLiteral("BPM2 I0");
    case OrvaneCh1: case OrvaneCh2: case OrvaneCh3: case OrvaneCh4:
        return QStringLiteral("Orvane Ch") + QString::number(column - OrvaneCh1 + 1);
    case COUNT:
        break;
    }
    // COUNT, and any value outside the enum, get an empty name.
    return QString();
}

double value(const DisplayRecord& record, Column column)
{
    const double* word = record.word;
    switch (column) {
    case Zentrim1Ch1: case Zentrim1Ch2: case Zentrim1Ch3: case Zentrim1Ch4:
        // Each block of four channels reads four consecutive words: Zentrim1Ch2 reads
        // BPM1_CURRENT0 + 1. Positions take index 0 of the scale arrays for BPM1 and index 1 for
        // BPM2.
        return word[DisplayRecord::BPM1_CURRENT0 + (column - Zentrim1Ch1)];
    case Zentrim2Ch1: case Zentrim2Ch2: case Zentrim2Ch3: case Zentrim2Ch4:
        return word[DisplayRecord::BPM2_CURRENT0 + (column - Zentrim2Ch1)];
    case Bpm1PosX: return word[DisplayRecord::BPM1_X] * POS_SCALE_X[0];
    case Bpm1PosY: return word[DisplayRecord::BPM1_Y] * POS_SCALE_Y[0];
    case Bpm1I0: return word[DisplayRecord::BPM1_I0];
    case Bpm2PosX: return word[DisplayRecord::BPM2_X] * POS_SCALE_X[1];
    case Bpm2PosY: return word[DisplayRecord::BPM2_Y] * POS_SCALE_Y[1];
    case Bpm2I0: return word[DisplayRecord::BPM2_I0];
    case OrvaneCh1: case OrvaneCh2: case OrvaneCh3: case OrvaneCh4:
        return word[DisplayRecord::OUTPUT0 + (column - OrvaneCh1)];
    case COUNT:
        break;
    }
    // COUNT, and any value outside the enum, read as 0.
    return 0.0;
}

QString columnHeader(const Flags& flags)
{
    QString line = QStringLiteral("Nr, Rel. time, ");
    // dataRow walks the same flags in the same order, so value k of a row falls under name k of
    // this line.
    for (int c = 0; c < COUNT; ++c)
        if (flags[size_t(c)])
            line += name(Column(c)) + SEPARATOR;
    return line + LINE_END;
}

QString dataRow(const DisplayRecord& record, unsigned i, const Flags& flags, int sampleHz)
{
    // Without a rate there is no time to write, only the record's number.
    const QString relativeTime = sampleHz > 0 ? number(float(i) / float(sampleHz)) : QStringLiteral("nan");
    QString line = QString::number(i) + SEPARATOR + relativeTime + SEPARATOR;
    for (int c = 0; c < COUNT; ++c)
        if (flags[size_t(c)])
            line += number(value(record, Column(c))) + SEPARATOR;
    return line + LINE_END;
}

}  // namespace DisplayDataColumns
