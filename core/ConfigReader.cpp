/*
 * Reads numbers from the configuration file, one session per reader. The constructor makes a
 * private copy without "#" lines when the file has any, and opens a QSettings on the copy or on
 * the file itself. text() fetches a key's trimmed text and marks it Absent, Usable or Unusable.
 * read() and readWhole() then require a finite double or an int-sized whole number, and log and
 * list anything else. number() and integer() turn every result that is not usable into the
 * caller's fallback. Keys asked of a file that cannot be read are collected and logged together
 * when the reader is destroyed.
 */
#include "ConfigReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <climits>
#include <cmath>

#include "ConfigFileCopies.h"
#include "QsLog.h"

namespace {

// QSettings splits an unquoted value at commas into a string list; joining the parts with ","
// gives back the whole stored text, so the number check sees all of it rather than one item.
QString rawText(const QVariant& raw)
{
    // A value with a comma reads as a list.
    if (raw.typeId() == QMetaType::QStringList)
        return raw.toStringList().join(QLatin1Char(','));
    return raw.toString();
}

// Gives null when the file cannot be opened, when it has no "#" lines, or when the temporary copy
// cannot be written; in each case the reader parses the original file. withoutHashComments only
// removes bytes, so an equal size means no line was dropped.
std::unique_ptr<QTemporaryFile> uncommentedCopy(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray content = file.readAll();
    const QByteArray plain = ConfigFileCopies::withoutHashComments(content);
    if (plain.size() == content.size())
        return nullptr;
    auto copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vorn-config-read-XXXXXX.ini"));
    if (copy->open() && copy->write(plain) == plain.size() && copy->flush())
        return copy;
    QLOG_WARN() << "Configuration file" << QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())
                << "holds # comment lines and no copy without them could be made; a key next to one may read as missing";
    return nullptr;
}

}  // namespace

// m_uncommented is declared and so initialised before m_settings, which lets the settings open on
// the copy's file name; the copy lives as long as the reader.
ConfigReader::ConfigReader(const QString& path, QStringList* unread)
    : m_path(path)
    , m_uncommented(uncommentedCopy(path))
    , m_settings(m_uncommented ? m_uncommented->fileName() : path, QSettings::IniFormat)
    , m_unread(unread)
{
    QFile file(path);
    // Only an existing file that will not open marks the session unreadable; a missing file is not
    // unreadable, and its keys simply read as Absent.
    m_unreadable = file.exists() && !file.open(QIODevice::ReadOnly);
}

ConfigReader::~ConfigReader()
{
    // One warning per session names every key asked for while the file could not be read, rather
    // than one warning per key.
    if (m_unreadable && !m_unreadKeys.isEmpty())
        QLOG_WARN() << QStringLiteral("Configuration keys %1 read as missing: the file %2 cannot be read")
                           .arg(m_unreadKeys.join(QStringLiteral(", ")),
                                QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()));
}

// With the current group "PID_X" and key "Kp" this gives "PID_X/Kp"; with no group the key is
// returned unchanged.
QString ConfigReader::fullKey(const QString& key) const
{
    const QString prefix = m_settings.group();
    return prefix.isEmpty() ? key : prefix + QLatin1Char('/') + key;
}

void ConfigReader::list(const QString& name)
{
    if (m_unread && !m_unread->contains(name))
        m_unread->append(name);
}

void ConfigReader::warn(const QString& key, const QString& text, const QString& wanted) const
{
    QLOG_WARN() << QStringLiteral("Configuration key %1 holds \"%2\", not %3; it reads as missing")
                       .arg(fullKey(key), text, wanted);
}

QString ConfigReader::text(const QString& key, bool listed, Found* found)
{
    // An unreadable file gives Unusable for every key without a warning here; the key is only
    // recorded for the destructor's message and, when listed, put on the caller's list under its
    // last part.
    if (m_unreadable) {
        m_unreadKeys << fullKey(key);
        if (listed)
            list(key.section(QLatin1Char('/'), -1));
        *found = Found::Unusable;
        return QString();
    }
    const QVariant raw = m_settings.value(key);
    if (!raw.isValid()) {
        *found = Found::Absent;
        return QString();
    }
    *found = Found::Usable;
    // Any present value, even an empty one, is Usable at this stage; the caller decides whether
    // its text is a number.
    return rawText(raw).trimmed();
}

ConfigReader::Found ConfigReader::read(const QString& key, double* value, bool listed)
{
    Found found = Found::Absent;
    const QString stored = text(key, listed, &found);
    if (found != Found::Usable)
        return found;
    bool ok = false;
    const double number = stored.toDouble(&ok);
    if (ok && std::isfinite(number)) {
        *value = number;
        return Found::Usable;
    }
    warn(key, stored, QStringLiteral("a finite number"));
    if (listed)
        list(key.section(QLatin1Char('/'), -1));
    return Found::Unusable;
}

ConfigReader::Found ConfigReader::readWhole(const QString& key, int* value, bool listed)
{
    Found found = Found::Absent;
    const QString stored = text(key, listed, &found);
    if (found != Found::Usable)
        return found;
    bool ok = false;
    // "7.0" is 7; "1.5" is no channel and no orientation.
    const double number = stored.toDouble(&ok);
    // Parsing as a double first lets "7.0" and "1e2" (100) through; "1.5" fails the trunc test and
    // 3e9 fails the INT_MAX bound, so both are warned about and listed.
    if (ok && std::isfinite(number) && std::trunc(number) == number && number >= double(INT_MIN)
        && number <= double(INT_MAX)) {
        *value = int(number);
        return Found::Usable;
    }
    warn(key, stored, QStringLiteral("a whole number"));
    if (listed)
        list(key.section(QLatin1Char('/'), -1));
    return Found::Unusable;
}

double ConfigReader::number(const QString& key, double fallback)
{
    double value = fallback;
    // Absent and Unusable both give the fallback; only an unusable value has been logged and
    // listed, inside read().
    return read(key, &value) == Found::Usable ? value : fallback;
}

int ConfigReader::integer(const QString& key, int fallback)
{
    int value = fallback;
    return readWhole(key, &value) == Found::Usable ? value : fallback;
}
