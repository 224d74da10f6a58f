// The configuration store, on a file in a temporary directory.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>

#include "ConfigSettings.h"
#include "support/LogCapture.h"

// Each test works on config.ini in its own temporary directory. ConfigSettings reads and writes
// that file, while the helpers read it back raw, as bytes or through a fresh QSettings. That lets
// a test compare what ConfigSettings returns with what the file really holds under each group. Log
// output is captured, so tests can count the warnings, errors and info lines a write leaves
// behind.
class TestConfigSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultsOfMissingFile();
    void bpmRoundTrip_data();
    void bpmRoundTrip();
    void limitsRoundTrip_data();
    void limitsRoundTrip();
    void rocPercentWithoutRoiX_data();
    void rocPercentWithoutRoiX();
    void rocEnables();
    void pidRoundTrip_data();
    void pidRoundTrip();
    void pidNonFiniteReadsAsMissing_data();
    void pidNonFiniteReadsAsMissing();
    void pidEnableAndMaps();
    void iirWithoutSizeKey();
    void iirReadsTenWhateverTheFileSays();
    void removeIIR();
    void hasIIRIsCaseSensitive();
    void otherBpmIndexTouchesNothing();

    void corruptFileIsCopiedBeforeFirstWrite_data();
    void corruptFileIsCopiedBeforeFirstWrite();
    void corruptAgainGetsANewCopy();
    void corruptFileWithoutPossibleCopyIsReported();
    void corruptFileBackedUpOnceOverManySaves();
    void earlierCopyOfTheSameContentIsKept();
    void commentedFileIsCopiedOnce_data();
    void commentedFileIsCopiedOnce();
    void hashLinesAreComments_data();
    void hashLinesAreComments();
    void plainFileGetsNoCopy();
    void fileProblem_data();
    void fileProblem();
    void refusedWriteIsLogged_data();
    void refusedWriteIsLogged();

private:
    QString writeFile(const QByteArray& content) const;
    QByteArray readFile() const;
    QStringList corruptCopies() const;
    QStringList commentCopies() const;
    QVariant rawValue(const QString& key) const;
    bool reportsFormatError() const;

    // Remade in init() and dropped in cleanup(), so copies and files from one test never reach the
    // next. Holding it by pointer lets cleanup() restore its permissions before it is deleted.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of config.ini inside m_dir. It does not exist until a test writes it, and
    // defaultsOfMissingFile depends on that.
    QString m_path;
};

// Registers the std::function type with Qt's meta-type system. QTest::addColumn and QFETCH in
// refusedWriteIsLogged need it to carry one write call per data row.
Q_DECLARE_METATYPE(std::function<bool(ConfigSettings&)>)

namespace {
// QSettings cannot parse a line without "="; a rewrite would drop it.
const QByteArray CORRUPT = "[BPM1]\nOrient=1\nScale_X=2.5\nthis line has no equals sign\n[Beamline]\nDAC_posX=3\n";
// The closing bracket of the first group header is missing. reportsFormatError() confirms
// QSettings rejects this file just as it rejects CORRUPT, so both exercise the same
// copy-before-write path.
const QByteArray UNTERMINATED_GROUP = "[BPM1\nOrient=1\nScale_X=2.5\n[Beamline]\nDAC_posX=3\n";
}  // namespace

void TestConfigSettings::initTestCase()
{
    // Installed once for the whole run; init() only empties what was captured.
    LogCapture::install();
}

void TestConfigSettings::init()
{
    // A fresh directory per test, so corruptCopies() and commentCopies() list only copies made
    // during that test.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("config.ini"));
    // Message counts start at zero, so a test's QTRY_COMPARE on the number of warnings counts only
    // its own.
    LogCapture::clear();
}

void TestConfigSettings::cleanup()
{
    // corruptFileWithoutPossibleCopyIsReported takes write permission off the directory. Owner
    // rights must come back before QTemporaryDir can delete it and its contents on reset.
    if (m_dir)
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dir.reset();
}

// Truncate replaces whatever an earlier step wrote. An empty return means the open failed, which
// is why every caller wraps it in QVERIFY(!isEmpty()).
QString TestConfigSettings::writeFile(const QByteArray& content) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    return m_path;
}

QByteArray TestConfigSettings::readFile() const
{
    QFile file(m_path);
    // A missing file and an empty file both give an empty array here; tests that need the
    // difference check QFile::exists instead.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TestConfigSettings::corruptCopies() const
{
    // Copies sit beside config.ini under the name plus a suffix. Sorting by name puts them in a
    // fixed order when a test expects two.
    return QDir(m_dir->path()).entryList({QStringLiteral("config.ini.corrupt-*")}, QDir::Files, QDir::Name);
}

QStringList TestConfigSettings::commentCopies() const
{
    return QDir(m_dir->path()).entryList({QStringLiteral("config.ini.with-comments-*")}, QDir::Files, QDir::Name);
}

QVariant TestConfigSettings::rawValue(const QString& key) const
{
    // Goes straight through QSettings rather than ConfigSettings, so the test sees the key under
    // its real group name. A key never written gives an invalid QVariant, which isValid() tells
    // apart from a stored 0.
    return QSettings(m_path, QSettings::IniFormat).value(key);
}

// Sections are parsed on first use: list the keys before asking for the status.
bool TestConfigSettings::reportsFormatError() const
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.allKeys();
    // The status is only meaningful after allKeys() has forced the sections to be parsed.
    return settings.status() == QSettings::FormatError;
}

void TestConfigSettings::defaultsOfMissingFile()
{
    ConfigSettings config(m_path);

    // Every out-parameter starts at -1, so a getter that leaves one unwritten fails the comparison
    // instead of passing on a 0 that was already there.
    int a = -1, b = -1, c = -1, d = -1;
    // The DAC map is the only default checked here that is not all zeros: it reads 0, 1, 2.
    config.getDACmap(&a, &b, &c);
    QCOMPARE(QList<int>({a, b, c}), QList<int>({0, 1, 2}));
    config.getBPMmap(&a, &b, &c);
    QCOMPARE(QList<int>({a, b, c}), QList<int>({0, 0, 0}));
    config.getPIDenable(&a, &b, &c);
    QCOMPARE(QList<int>({a, b, c}), QList<int>({0, 0, 0}));

    // Both valid BPM indexes, 0 and 1, read zeros for every per-BPM value when no file exists.
    for (int bpm = 0; bpm < 2; ++bpm) {
        QCOMPARE(config.getOrient(bpm), 0);
        QCOMPARE(config.getScaleX(bpm), 0.0);
        QCOMPARE(config.getScaleY(bpm), 0.0);
        QCOMPARE(config.getOffsetX(bpm), 0.0);
        QCOMPARE(config.getOffsetY(bpm), 0.0);
        a = b = c = d = -1;
        config.getQuadrants(&a, &b, &c, &d, bpm);
        QCOMPARE(QList<int>({a, b, c, d}), QList<int>({0, 0, 0, 0}));
        double x = -1, y = -1, lo = -1, hi = -1, percent = -1, th = -1;
        config.loadROCandROI(&x, &y, &lo, &hi, &percent, bpm);
        QCOMPARE(QList<double>({x, y, lo, hi, percent}), QList<double>({0, 0, 0, 0, 0}));
        config.getBeamOffTh(&th, bpm);
        QCOMPARE(th, 0.0);
    }

    double p[10];
    std::fill(p, p + 10, -1.0);
    // loadPIDI0 fills ten values through pointers, in the order of the keys Freq to Offset used in
    // pidRoundTrip.
    config.loadPIDI0(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], &p[9]);
    for (double v : p)
        QCOMPARE(v, 0.0);

    // Six lists of ten coefficients, so 6 × 10 = 60 slots, all pre-set to -1 so that any slot left
    // unwritten shows.
    double iir[6][10];
    std::fill(&iir[0][0], &iir[0][0] + 60, -1.0);
    config.loadIIR(iir[0], iir[1], iir[2], iir[3], iir[4], iir[5]);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 10; ++k)
            QCOMPARE(iir[i][k], 0.0);
    QVERIFY(!config.hasIIR());

    // Reading never creates the file.
    QVERIFY(!QFile::exists(m_path));
}

void TestConfigSettings::bpmRoundTrip_data()
{
    QTest::addColumn<int>("bpm");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("otherGroup");

    // Index 0 writes the group BPM1 and index 1 writes BPM2. otherGroup is the group that must
    // stay untouched.
    QTest::newRow("bpm 0 is BPM1") << 0 << "BPM1" << "BPM2";
    QTest::newRow("bpm 1 is BPM2") << 1 << "BPM2" << "BPM1";
}

void TestConfigSettings::bpmRoundTrip()
{
    QFETCH(int, bpm);
    QFETCH(QString, group);
    QFETCH(QString, otherGroup);

    ConfigSettings config(m_path);
    config.setOrient(1, bpm);
    config.setScaleX(bpm, 12.5);
    config.setScaleY(bpm, 0.03125);
    config.setOffsetX(bpm, 1.25e-3);
    config.setOffsetY(bpm, -7.0);
    // The arguments go top, right, bottom, left, as the raw checks below show: 3 lands under Top
    // and 0 under Left. Distinct values make a swapped pair visible.
    config.setQuadrants(3, 2, 1, 0, bpm);

    QCOMPARE(config.getOrient(bpm), 1);
    QCOMPARE(config.getScaleX(bpm), 12.5);
    QCOMPARE(config.getScaleY(bpm), 0.03125);
    QCOMPARE(config.getOffsetX(bpm), 1.25e-3);
    QCOMPARE(config.getOffsetY(bpm), -7.0);
    int t = -1, r = -1, b = -1, l = -1;
    config.getQuadrants(&t, &r, &b, &l, bpm);
    QCOMPARE(QList<int>({t, r, b, l}), QList<int>({3, 2, 1, 0}));

    // The keys the file holds, under their group.
    QCOMPARE(rawValue(group + "/Orient").toInt(), 1);
    QCOMPARE(rawValue(group + "/Scale_X").toDouble(), 12.5);
    QCOMPARE(rawValue(group + "/Scale_Y").toDouble(), 0.03125);
    QCOMPARE(rawValue(group + "/Offset_X").toDouble(), 1.25e-3);
    QCOMPARE(rawValue(group + "/Offset_Y").toDouble(), -7.0);
    QCOMPARE(rawValue(group + "/Top").toInt(), 3);
    QCOMPARE(rawValue(group + "/Right").toInt(), 2);
    QCOMPARE(rawValue(group + "/Bottom").toInt(), 1);
    QCOMPARE(rawValue(group + "/Left").toInt(), 0);
    // Writing one BPM creates only that BPM's group, and no other group appears in the file.
    QCOMPARE(QSettings(m_path, QSettings::IniFormat).childGroups(), QStringList({group}));
    QVERIFY(!rawValue(otherGroup + "/Orient").isValid());
}

void TestConfigSettings::limitsRoundTrip_data()
{
    QTest::addColumn<int>("bpm");
    QTest::addColumn<QString>("group");

    // The first BPM's group has no numeral, while the second's ends in 2.
    QTest::newRow("bpm 0 is ROCandROI") << 0 << "ROCandROI";
    QTest::newRow("bpm 1 is ROCandROI2") << 1 << "ROCandROI2";
}

void TestConfigSettings::limitsRoundTrip()
{
    QFETCH(int, bpm);
    QFETCH(QString, group);

    ConfigSettings config(m_path);
    // Argument order is bpm, RoiX, RoiY, I0 min, I0 max, then the ROC as a percentage of the ROI
    // half-widths.
    config.saveROCandROI(bpm, 100.0, 50.0, 1e-9, 2.5e-6, 80.0);
    config.setBeamOffTh(bpm, 3e-10);

    // RocX and RocY hold the half-widths, not the percentage.
    QCOMPARE(rawValue(group + "/RoiX").toDouble(), 100.0);
    QCOMPARE(rawValue(group + "/RoiY").toDouble(), 50.0);
    QCOMPARE(rawValue(group + "/RoiI0min").toDouble(), 1e-9);
    QCOMPARE(rawValue(group + "/RoiI0max").toDouble(), 2.5e-6);
    QCOMPARE(rawValue(group + "/RocX").toDouble(), 80.0);
    // RocY = RoiY × percent / 100 = 50 × 80 / 100 = 40. RocX = 100 × 0.8 = 80, which equals the
    // percentage here only because RoiX is 100.
    QCOMPARE(rawValue(group + "/RocY").toDouble(), 40.0);
    QCOMPARE(rawValue(group + "/BeamOffTh").toDouble(), 3e-10);
    QCOMPARE(QSettings(m_path, QSettings::IniFormat).childGroups(), QStringList({group}));

    double x = 0, y = 0, lo = 0, hi = 0, percent = 0, th = 0;
    config.loadROCandROI(&x, &y, &lo, &hi, &percent, bpm);
    QCOMPARE(x, 100.0);
    QCOMPARE(y, 50.0);
    QCOMPARE(lo, 1e-9);
    QCOMPARE(hi, 2.5e-6);
    // The percentage is worked back from the stored half-widths: RocX / RoiX × 100 = 80 / 100 ×
    // 100 = 80.
    QCOMPARE(percent, 80.0);
    config.getBeamOffTh(&th, bpm);
    QCOMPARE(th, 3e-10);
}

void TestConfigSettings::rocPercentWithoutRoiX_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("percent");

    // RoiX is 0, so RocX / RoiX gives no usable ratio. The Y pair gives it instead: 40 / 50 × 100
    // = 80.
    QTest::newRow("RoiX 0, RoiY 50, RocY 40: Y gives 80")
        << QByteArray("[ROCandROI]\nRoiX=0\nRocX=0\nRoiY=50\nRocY=40\n") << 80.0;
    // Both ROI half-widths are 0, so neither ratio can be taken, and the result is 0 rather than a
    // division by zero.
    QTest::newRow("RoiX 0 with RocX 10, RoiY 0: 0")
        << QByteArray("[ROCandROI]\nRoiX=0\nRocX=10\nRoiY=0\nRocY=5\n") << 0.0;
    // RocX alone, with neither RoiX nor RoiY present, yields 0.
    QTest::newRow("RoiX missing, RocX present: 0") << QByteArray("[ROCandROI]\nRocX=5\n") << 0.0;
    // Here only the Y pair exists: 25 / 20 × 100 = 125.
    QTest::newRow("RoiX missing, RoiY 20, RocY 25: Y gives 125")
        << QByteArray("[ROCandROI]\nRoiY=20\nRocY=25\n") << 125.0;
    QTest::newRow("group missing: 0") << QByteArray("[Beamline]\nDAC_posX=1\n") << 0.0;
    // 1e300 / 1e-300 overflows a double to infinity. The row expects the Y ratio, 15 / 10 × 100 =
    // 150, so a non-finite X ratio is treated like a missing one.
    QTest::newRow("RoiX tiny, RocX huge overflows: Y gives 150")
        << QByteArray("[ROCandROI]\nRoiX=1e-300\nRocX=1e300\nRoiY=10\nRocY=15\n") << 150.0;
}

void TestConfigSettings::rocPercentWithoutRoiX()
{
    QFETCH(QByteArray, file);
    QFETCH(double, percent);

    QVERIFY(!writeFile(file).isEmpty());
    ConfigSettings config(m_path);
    double x = -1, y = -1, lo = -1, hi = -1, result = -1;
    config.loadROCandROI(&x, &y, &lo, &hi, &result, 0);
    // Checked on its own so that an infinite or NaN result fails with a clear message, apart from
    // the value comparison.
    QVERIFY(std::isfinite(result));
    QCOMPARE(result, percent);
}

void TestConfigSettings::rocEnables()
{
    ConfigSettings config(m_path);
    // Six flags: X, Y and beam-off for the first BPM, then the same three for the second, as the
    // raw reads below show.
    config.saveROCenables(true, false, true, false, true, false);
    QCOMPARE(rawValue("ROCandROI/RocXenable").toBool(), true);
    QCOMPARE(rawValue("ROCandROI/RocYenable").toBool(), false);
    QCOMPARE(rawValue("ROCandROI/BeamOffEnable").toBool(), true);
    QCOMPARE(rawValue("ROCandROI2/RocXenable").toBool(), false);
    QCOMPARE(rawValue("ROCandROI2/RocYenable").toBool(), true);
    QCOMPARE(rawValue("ROCandROI2/BeamOffEnable").toBool(), false);
    // A false flag is still written as a key; isValid() tells it apart from a key that was never
    // stored.
    QVERIFY(rawValue("ROCandROI2/BeamOffEnable").isValid());
}

void TestConfigSettings::pidRoundTrip_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("group");

    QTest::newRow("savePIDX to PID_X") << 0 << "PID_X";
    QTest::newRow("savePIDY to PID_Y") << 1 << "PID_Y";
    QTest::newRow("savePIDI0 to PID_I0") << 2 << "PID_I0";
}

void TestConfigSettings::pidRoundTrip()
{
    QFETCH(int, channel);
    QFETCH(QString, group);

    using Save = bool (ConfigSettings::*)(double, double, double, double, double, double, double, double, double,
                                          double);
    using Load = void (ConfigSettings::*)(double*, double*, double*, double*, double*, double*, double*, double*,
                                          double*, double*, QStringList*) const;
    // Both tables are indexed by the row's channel: 0 is X, 1 is Y and 2 is I0, matching the
    // groups PID_X, PID_Y and PID_I0.
    const Save saves[3] = {&ConfigSettings::savePIDX, &ConfigSettings::savePIDY, &ConfigSettings::savePIDI0};
    const Load loads[3] = {&ConfigSettings::loadPIDX, &ConfigSettings::loadPIDY, &ConfigSettings::loadPIDI0};
    const char* const keys[10] = {"Freq", "Kp", "Ki", "Kd", "emin", "Imax", "Omin", "Omax", "Ogain", "Offset"};
    // Only Offset depends on the channel: 0.125, 0.25 or 0.375. Any mix-up between channels would
    // therefore show in that value.
    const double v[10] = {1000.0, 0.5, 0.025, 1.5, 1e-3, 10.0, -12.0, 12.0, 0.75, 0.125 * (channel + 1)};

    ConfigSettings config(m_path);
    (config.*saves[channel])(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);

    for (int i = 0; i < 10; ++i)
        QCOMPARE(rawValue(group + "/" + keys[i]).toDouble(), v[i]);
    // A save on one channel creates only that channel's group.
    QCOMPARE(QSettings(m_path, QSettings::IniFormat).childGroups(), QStringList({group}));

    double r[10];
    (config.*loads[channel])(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], nullptr);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(r[i], v[i]);

    // The other channels still read 0.
    for (int other = 0; other < 3; ++other) {
        if (other == channel)
            continue;
        (config.*loads[other])(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], nullptr);
        for (double value : r)
            QCOMPARE(value, 0.0);
    }
}

void TestConfigSettings::pidNonFiniteReadsAsMissing_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("index");

    // Each row's index is that key's position in keys below, so the row's line takes the place of
    // that key in the file.
    QTest::newRow("Kp=nan") << QByteArray("Kp=nan") << 1;
    QTest::newRow("Ki=inf") << QByteArray("Ki=inf") << 2;
    QTest::newRow("Omin=-inf") << QByteArray("Omin=-inf") << 6;
    QTest::newRow("Freq=NaN") << QByteArray("Freq=NaN") << 0;
    // 1e999 is beyond the largest double, so it cannot be read as a finite value and must count as
    // missing, like inf.
    QTest::newRow("Ogain=1e999 overflows") << QByteArray("Ogain=1e999") << 8;
}

// A hand-edited value that is not a finite number must not reach the
// controller as a gain or a limit: it reads as missing, the others as written.
void TestConfigSettings::pidNonFiniteReadsAsMissing()
{
    QFETCH(QByteArray, line);
    QFETCH(int, index);

    const char* const keys[10] = {"Freq", "Kp", "Ki", "Kd", "emin", "Imax", "Omin", "Omax", "Ogain", "Offset"};
    const double written[10] = {500, 1, 2, 3, 4, 5, -6, 7, 8, 9};
    QByteArray content = "[PID_Y]\n";
    for (int i = 0; i < 10; ++i)
        content += (i == index ? line : QByteArray(keys[i]) + "=" + QByteArray::number(written[i])) + "\n";
    QVERIFY(!writeFile(content).isEmpty());

    double r[10];
    // Called with ten arguments, so the trailing list argument keeps its default.
    ConfigSettings(m_path).loadPIDY(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &r[9]);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(r[i], i == index ? 0.0 : written[i]);
}

void TestConfigSettings::pidEnableAndMaps()
{
    QVERIFY(!writeFile("[PID_X]\nenable=1\n[PID_Y]\nenable=0\n[PID_I0]\nenable=1\n").isEmpty());
    ConfigSettings config(m_path);
    int x = -1, y = -1, i0 = -1;
    config.getPIDenable(&x, &y, &i0);
    // Each PID group's enable key is read into its own out-parameter, in the order X, Y, I0.
    QCOMPARE(QList<int>({x, y, i0}), QList<int>({1, 0, 1}));

    // The arguments go X, Y, I0. They are stored under Beamline as DAC_posX, DAC_posY and DAC_I0,
    // as the raw reads below confirm.
    config.setDACmap(3, 0, 1);
    config.setBPMmap(1, 0, 1);
    config.getDACmap(&x, &y, &i0);
    QCOMPARE(QList<int>({x, y, i0}), QList<int>({3, 0, 1}));
    config.getBPMmap(&x, &y, &i0);
    QCOMPARE(QList<int>({x, y, i0}), QList<int>({1, 0, 1}));
    QCOMPARE(rawValue("Beamline/DAC_posX").toInt(), 3);
    QCOMPARE(rawValue("Beamline/DAC_posY").toInt(), 0);
    QCOMPARE(rawValue("Beamline/DAC_I0").toInt(), 1);
    QCOMPARE(rawValue("Beamline/BPM_posX").toInt(), 1);
    QCOMPARE(rawValue("Beamline/BPM_posY").toInt(), 0);
    QCOMPARE(rawValue("Beamline/BPM_I0").toInt(), 1);
    // The enables were left as they were.
    QCOMPARE(rawValue("PID_X/enable").toInt(), 1);
}

void TestConfigSettings::iirWithoutSizeKey()
{
    double in[6][10];
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 10; ++k)
            in[i][k] = (i + 1) * 100.0 + k + 0.5;

    ConfigSettings config(m_path);
    // Argument order is X a, X b, Y a, Y b, I0 a, I0 b. The raw check maps list 2g to group g's a
    // entries and list 2g + 1 to its b entries.
    config.saveIIR(in[0], in[1], in[2], in[3], in[4], in[5]);
    QVERIFY(config.hasIIR());

    const QSettings raw(m_path, QSettings::IniFormat);
    QVERIFY(!raw.contains("IIR_X/a/size"));
    QVERIFY(!raw.contains("IIR_X/b/size"));
    // The file holds no size key under either list, only numbered val entries.
    QVERIFY(!readFile().contains("size"));
    const char* const groups[3] = {"IIR_X", "IIR_Y", "IIR_I0"};
    for (int g = 0; g < 3; ++g)
        for (int k = 0; k < 10; ++k) {
            // Entries are numbered from 1 in the file, so position k is stored under k + 1.
            QCOMPARE(raw.value(QString("%1/a/%2/val").arg(groups[g]).arg(k + 1)).toDouble(), in[2 * g][k]);
            QCOMPARE(raw.value(QString("%1/b/%2/val").arg(groups[g]).arg(k + 1)).toDouble(), in[2 * g + 1][k]);
        }
    // Three groups × two lists × ten entries = 60 keys, and nothing else is written.
    QCOMPARE(raw.allKeys().size(), 60);

    double out[6][10];
    std::fill(&out[0][0], &out[0][0] + 60, -1.0);
    config.loadIIR(out[0], out[1], out[2], out[3], out[4], out[5]);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 10; ++k)
            QCOMPARE(out[i][k], in[i][k]);
}

void TestConfigSettings::iirReadsTenWhateverTheFileSays()
{
    // A size key of 3 and only some entries: ten are read, missing ones 0.
    QVERIFY(!writeFile("[IIR_X]\na\\size=3\na\\1\\val=1.5\na\\7\\val=7.5\na\\10\\val=10.5\nb\\2\\val=-2\n").isEmpty());
    ConfigSettings config(m_path);
    double iir[6][10];
    std::fill(&iir[0][0], &iir[0][0] + 60, -1.0);
    config.loadIIR(iir[0], iir[1], iir[2], iir[3], iir[4], iir[5]);
    // The file's entries 1, 7 and 10 land at indexes 0, 6 and 9, and every other slot reads 0.
    const double a[10] = {1.5, 0, 0, 0, 0, 0, 7.5, 0, 0, 10.5};
    const double b[10] = {0, -2, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 10; ++k) {
        QCOMPARE(iir[0][k], a[k]);
        QCOMPARE(iir[1][k], b[k]);
        for (int i = 2; i < 6; ++i)
            QCOMPARE(iir[i][k], 0.0);
    }
}

void TestConfigSettings::removeIIR()
{
    const double c[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ConfigSettings config(m_path);
    // Gives the file a key outside the IIR groups, so the check below shows removeIIR deletes only
    // the IIR groups.
    config.setOrient(1, 0);
    config.saveIIR(c, c, c, c, c, c);
    QVERIFY(config.hasIIR());

    config.removeIIR();
    QVERIFY(!config.hasIIR());
    QCOMPARE(QSettings(m_path, QSettings::IniFormat).allKeys(), QStringList({"BPM1/Orient"}));
}

void TestConfigSettings::hasIIRIsCaseSensitive()
{
    // Neither a lower-case iir_x group nor an IIR_Y group with values makes hasIIR true. Only the
    // IIR_X group written next does.
    QVERIFY(!writeFile("[iir_x]\na\\1\\val=1\n[IIR_Y]\na\\1\\val=1\n").isEmpty());
    QVERIFY(!ConfigSettings(m_path).hasIIR());
    QVERIFY(!writeFile("[IIR_X]\na\\1\\val=1\n").isEmpty());
    QVERIFY(ConfigSettings(m_path).hasIIR());
}

void TestConfigSettings::otherBpmIndexTouchesNothing()
{
    QVERIFY(!writeFile("[BPM1]\nOrient=1\n[BPM2]\nOrient=1\n[ROCandROI]\nRoiX=5\n").isEmpty());
    const QByteArray before = readFile();
    ConfigSettings config(m_path);
    // -1 and 2 are both outside the two BPMs. Setters write nothing for them and getters return 0,
    // even though both BPM groups hold Orient=1, so an index is neither clamped nor wrapped.
    for (int bpm : {-1, 2}) {
        config.setOrient(0, bpm);
        config.setScaleX(bpm, 9.0);
        config.setQuadrants(1, 1, 1, 1, bpm);
        config.saveROCandROI(bpm, 1, 1, 1, 1, 1);
        config.setBeamOffTh(bpm, 1.0);
        QCOMPARE(config.getOrient(bpm), 0);
        double x = -1, y = -1, lo = -1, hi = -1, percent = -1;
        config.loadROCandROI(&x, &y, &lo, &hi, &percent, bpm);
        QCOMPARE(x, 0.0);
        QCOMPARE(percent, 0.0);
    }
    // None of the calls above changed a single byte of the file.
    QCOMPARE(readFile(), before);
}

void TestConfigSettings::corruptFileIsCopiedBeforeFirstWrite_data()
{
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("line without =") << CORRUPT;
    QTest::newRow("unterminated group") << UNTERMINATED_GROUP;
}

void TestConfigSettings::corruptFileIsCopiedBeforeFirstWrite()
{
    QFETCH(QByteArray, file);

    QVERIFY(!writeFile(file).isEmpty());
    // Confirms QSettings itself rejects the file before ConfigSettings touches it.
    QVERIFY(reportsFormatError());

    ConfigSettings config(m_path);
    // Reading is harmless: no copy, the file unchanged. It also leaves the
    // parsed file in QSettings' cache, whose later objects report no error.
    QCOMPARE(config.getOrient(0), 1);
    QCOMPARE(config.getScaleX(0), 2.5);
    QVERIFY(corruptCopies().isEmpty());
    QCOMPARE(readFile(), file);

    // The first write is what makes the copy, and it makes it before the file is rewritten.
    config.setScaleY(0, 4.0);
    const QStringList copies = corruptCopies();
    QCOMPARE(copies.size(), 1);
    // The copy is named config.ini.corrupt- followed by eight digits, a dash and six digits.
    QVERIFY2(QRegularExpression("^config\\.ini\\.corrupt-\\d{8}-\\d{6}$").match(copies[0]).hasMatch(),
             qPrintable(copies[0]));
    QFile copy(m_dir->filePath(copies[0]));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), file);

    // The write went through, and the parsable keys survived.
    QCOMPARE(config.getScaleY(0), 4.0);
    // Orient sits before the bad line and DAC_posX after it; both still read as written once the
    // file is rewritten.
    QCOMPARE(config.getOrient(0), 1);
    int x = -1, y = -1, i0 = -1;
    config.getDACmap(&x, &y, &i0);
    QCOMPARE(x, 3);

    // QTRY_COMPARE retries for a while, so a warning that reaches the capture after the call still
    // counts. Exactly one warning is expected, for the one copy.
    QTRY_COMPARE(LogCapture::messagesAt(QsLogging::Warn).size(), 1);
    const QString warning = LogCapture::messagesAt(QsLogging::Warn).at(0);
    QVERIFY2(warning.contains(copies[0]), qPrintable(warning));
    // The warning names both the copy and the original path, the latter with native separators.
    QVERIFY2(warning.contains(QDir::toNativeSeparators(m_path)), qPrintable(warning));

    // Later writes make no further copy.
    config.setOrient(0, 0);
    config.saveROCandROI(0, 1, 1, 0, 1, 50);
    QCOMPARE(corruptCopies().size(), 1);
}

void TestConfigSettings::corruptAgainGetsANewCopy()
{
    // The object exists before the file is spoilt, so the check for corruption happens at write
    // time, not when the object is built.
    ConfigSettings config(m_path);
    QVERIFY(!writeFile(CORRUPT).isEmpty());
    QVERIFY(reportsFormatError());
    config.setOrient(0, 0);
    QCOMPARE(corruptCopies().size(), 1);

    // Spoiled again by hand: a second copy beside the first, the first kept.
    const QByteArray second = "[PID_X]\nKp=0.5\nbroken line\n";
    QVERIFY(!writeFile(second).isEmpty());
    QVERIFY(reportsFormatError());
    // A write to a different group still detects the second corruption and makes a second copy.
    config.savePIDX(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    const QStringList copies = corruptCopies();
    QCOMPARE(copies.size(), 2);
    QList<QByteArray> contents;
    for (const QString& name : copies) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        contents << f.readAll();
    }
    QVERIFY(contents.contains(CORRUPT));
    QVERIFY(contents.contains(second));
    QTRY_COMPARE(LogCapture::messagesAt(QsLogging::Warn).size(), 2);
}

void TestConfigSettings::corruptFileWithoutPossibleCopyIsReported()
{
    // A root user can write into a read-only directory, which would make the test's premise false.
    if (::geteuid() == 0)
        QSKIP("root writes into a read-only directory");
    QVERIFY(!writeFile(CORRUPT).isEmpty());
    // With write permission removed from the directory, no copy can be created beside the file.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));

    ConfigSettings config(m_path);
    config.setOrient(0, 0);
    config.removeIIR();
    // After two writes the file still holds the corrupt bytes, no copy exists, and an error, not a
    // warning, is logged.
    QCOMPARE(readFile(), CORRUPT);
    QVERIFY(corruptCopies().isEmpty());
    QTRY_VERIFY(!LogCapture::messagesAt(QsLogging::Error).isEmpty());
}

// Every dialog's save writes several times; a session saves many times. One
// copy of what the file held is enough, and a later save must not add another.
void TestConfigSettings::corruptFileBackedUpOnceOverManySaves()
{
    QVERIFY(!writeFile(CORRUPT).isEmpty());
    for (int save = 0; save < 7; ++save) {
        // Each pass uses a new object, standing in for a new session that saves several values.
        ConfigSettings config(m_path);
        config.setOrient(save % 2, 0);
        config.setScaleX(0, 100.0 + save);
        config.setQuadrants(0, 1, 2, 3, 0);
        config.saveROCandROI(0, 10, 10, 0, 1e-4, 110);
        config.setBeamOffTh(0, 1e-6);
        config.savePIDX(100, 1, 0, 0, 0, 0, -1, 1, 1, 0);
    }
    const QStringList copies = corruptCopies();
    QCOMPARE(copies.size(), 1);
    QFile copy(m_dir->filePath(copies[0]));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), CORRUPT);
    QVERIFY(commentCopies().isEmpty());
    // The last pass has save = 6, so ScaleX reads 100 + 6 = 106.
    QCOMPARE(ConfigSettings(m_path).getScaleX(0), 106.0);
}

// A later run of the program finds the file as the earlier one left it (say a
// write failed): the copy that run made is the one kept, not a second.
void TestConfigSettings::earlierCopyOfTheSameContentIsKept()
{
    QVERIFY(!writeFile(CORRUPT).isEmpty());
    // A copy with exactly the file's bytes already exists under an earlier stamp.
    const QString earlier = m_dir->filePath(QStringLiteral("config.ini.corrupt-20200101-000000"));
    QFile copy(earlier);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(CORRUPT);
    copy.close();

    ConfigSettings config(m_path);
    QVERIFY(config.setScaleY(0, 4.0));
    // No new copy is made, because the existing one already holds these bytes.
    QCOMPARE(corruptCopies(), QStringList({"config.ini.corrupt-20200101-000000"}));
    QCOMPARE(config.getScaleY(0), 4.0);
    // The info line names the earlier copy's path, so the operator can find it.
    QTRY_VERIFY(!LogCapture::messagesAt(QsLogging::Info).isEmpty());
    QVERIFY2(LogCapture::messagesAt(QsLogging::Info).last().contains(QDir::toNativeSeparators(earlier)),
             qPrintable(LogCapture::messagesAt(QsLogging::Info).last()));
}

void TestConfigSettings::commentedFileIsCopiedOnce_data()
{
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("a line starting with ;")
        << QByteArray("; Beamline 7, set up by the vendor\n[BPM1]\nScale_X=2.5\n[Beamline]\nDAC_posX=3\n");
    // A comment after a value, on the same line, also counts as a commented file.
    QTest::newRow("a comment after a value") << QByteArray("[BPM1]\nScale_X=2.5 ; from the survey\n");
    QTest::newRow("an indented comment") << QByteArray("[PID_X]\n   ; tuned by hand\nKp=0.5\n");
}

// QSettings drops comments when it writes: the first save keeps the file as it
// was beside it, the next saves find it already kept, and the settings in it
// read as before.
void TestConfigSettings::commentedFileIsCopiedOnce()
{
    QFETCH(QByteArray, file);

    QVERIFY(!writeFile(file).isEmpty());
    ConfigSettings config(m_path);
    // This writes into BPM2, index 1.
    QVERIFY(config.setOrient(1, 1));
    // The rewrite left no ';' in the file, so the comments survive only in the copy.
    QVERIFY(!readFile().contains(';'));
    for (int save = 0; save < 5; ++save) {
        QVERIFY(config.setScaleY(1, save));
        // A separate object on the same path also finds the copy already made and adds no second
        // one.
        QVERIFY(ConfigSettings(m_path).setOffsetX(1, save));
    }
    const QStringList copies = commentCopies();
    QCOMPARE(copies.size(), 1);
    QVERIFY2(QRegularExpression("^config\\.ini\\.with-comments-\\d{8}-\\d{6}$").match(copies[0]).hasMatch(),
             qPrintable(copies[0]));
    QFile copy(m_dir->filePath(copies[0]));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), file);
    QVERIFY(corruptCopies().isEmpty());
    QCOMPARE(config.getOrient(1), 1);

    // One info line in total, naming the copy and saying it holds comments.
    QTRY_COMPARE(LogCapture::messagesAt(QsLogging::Info).size(), 1);
    const QString line = LogCapture::messagesAt(QsLogging::Info).at(0);
    QVERIFY2(line.contains(QDir::toNativeSeparators(m_dir->filePath(copies[0]))), qPrintable(line));
    QVERIFY2(line.contains("comments"), qPrintable(line));

    // Comments written in again by hand are kept again, beside the first copy.
    QVERIFY(!writeFile("; second note\n" + readFile()).isEmpty());
    QVERIFY(config.setScaleY(1, 9.0));
    // The second copy is made because the file again holds comments and differs from the first
    // copy.
    QCOMPARE(commentCopies().size(), 2);
}

void TestConfigSettings::hashLinesAreComments_data()
{
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("a # note between keys")
        << QByteArray("[BPM1]\nOrient=1\nScale_X=2.5\n# measured 2026-03-01\n[Beamline]\nDAC_posX=3\n");
    QTest::newRow("# lines above the groups and indented")
        << QByteArray("# Beamline 7\n#\n[BPM1]\n\t  # from the survey\nOrient=1\nScale_X=2.5\n[Beamline]\nDAC_posX=3\n");
    // "#Orient=0" must not be read as a key named #Orient; readsAsWritten checks that holds()
    // rejects it.
    QTest::newRow("a # line that reads like a key")
        << QByteArray("[BPM1]\n#Orient=0 before the new mount\nOrient=1\nScale_X=2.5\n[Beamline]\n# DAC_posX = 7\nDAC_posX=3\n");
    // A backslash at the end of a '#' line or a quote inside it must not reach into the following
    // lines; the values after it still read as written.
    QTest::newRow("# lines ending in \\ or holding a quote")
        << QByteArray("[BPM1]\n# old files in C:\\vorn\\\nOrient=1\n# \"kept = 1 ; 2\nScale_X=2.5\n[Beamline]\nDAC_posX=3\n");
    // The same rules hold with CRLF line ends.
    QTest::newRow("Windows line ends")
        << QByteArray("# Beamline 7\r\n[BPM1]\r\nOrient=1\r\n# note\r\nScale_X=2.5\r\n[Beamline]\r\nDAC_posX=3\r\n");
}

// A line whose first non-blank character is "#" is a comment: the settings read
// as written, with no warning and no copy; the first save keeps the file with
// its comments beside it, as ";" comments are kept.
void TestConfigSettings::hashLinesAreComments()
{
    QFETCH(QByteArray, file);

    QVERIFY(!writeFile(file).isEmpty());
    ConfigSettings config(m_path);
    QCOMPARE(config.fileProblem(), QString());
    // Every read passes the same list for keys it could not read; an empty list at the end means
    // all of them were found.
    const auto readsAsWritten = [&] {
        QStringList unread;
        QCOMPARE(config.getOrient(0, &unread), 1);
        QCOMPARE(config.getScaleX(0, &unread), 2.5);
        int x = -1, y = -1, i0 = -1;
        config.getDACmap(&x, &y, &i0, &unread);
        // DAC_posX comes from the file as 3, while Y and I0 fall back to their defaults of 1 and
        // 2.
        QCOMPARE(QList<int>({x, y, i0}), QList<int>({3, 1, 2}));
        QCOMPARE(unread, QStringList());
        QVERIFY(config.holds(QStringLiteral("BPM1/Scale_X")));
        QVERIFY(!config.holds(QStringLiteral("BPM1/#Orient")));
    };
    readsAsWritten();
    // A QCOMPARE inside the lambda returns only from the lambda, so the test must check for
    // failure here before going on.
    if (QTest::currentTestFailed())
        return;
    // Reading leaves the file byte for byte as written and makes no copy.
    QCOMPARE(readFile(), file);
    QVERIFY(commentCopies().isEmpty());

    QVERIFY(config.setScaleY(0, 4.0));
    QVERIFY(ConfigSettings(m_path).setOffsetX(0, 1.0));
    readsAsWritten();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(config.getScaleY(0), 4.0);
    QVERIFY(corruptCopies().isEmpty());
    const QStringList copies = commentCopies();
    QCOMPARE(copies.size(), 1);
    QFile copy(m_dir->filePath(copies[0]));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), file);
    // The comments left with the rewrite, not turned into keys.
    QVERIFY2(!readFile().contains('#') && !readFile().contains("%23"), readFile().constData());
    // The rewritten file parses without error.
    QVERIFY(!reportsFormatError());

    // Gives late log messages time to arrive before asserting that there are none.
    QTest::qWait(50);
    QCOMPARE(LogCapture::messagesAt(QsLogging::Warn), QStringList());
    QCOMPARE(LogCapture::messagesAt(QsLogging::Error), QStringList());
    // The one info line is the notice of the comment copy.
    QCOMPARE(LogCapture::messagesAt(QsLogging::Info).size(), 1);
}

void TestConfigSettings::plainFileGetsNoCopy()
{
    QVERIFY(!writeFile("[Beamline]\nDAC_posX=3\n[BPM1]\nScale_X=2.5\nOrient=1\n").isEmpty());
    ConfigSettings config(m_path);
    QVERIFY(config.setScaleY(0, 4.0));
    QVERIFY(config.setOrient(0, 0));
    QVERIFY(commentCopies().isEmpty());
    QVERIFY(corruptCopies().isEmpty());
    // Only config.ini is left in the directory: no copy of either kind and no leftover temporary
    // file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"config.ini"}));
}

void TestConfigSettings::fileProblem_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");

    QTest::newRow("readable file") << "good" << "";
    // An empty file is not a problem, but a missing one is.
    QTest::newRow("empty file") << "empty" << "";
    QTest::newRow("missing file") << "missing" << "is missing";
    QTest::newRow("a directory cannot be read") << "directory" << "cannot be read";
    QTest::newRow("line without =") << "corrupt" << "cannot be parsed";
    QTest::newRow("unterminated group") << "unterminated" << "cannot be parsed";
}

void TestConfigSettings::fileProblem()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);

    if (kind == "good")
        QVERIFY(!writeFile("[BPM1]\nScale_X=2.5\n").isEmpty());
    else if (kind == "empty")
        QVERIFY(!writeFile("").isEmpty());
    else if (kind == "directory")
        QVERIFY(QDir().mkdir(m_path));
    else if (kind == "corrupt")
        QVERIFY(!writeFile(CORRUPT).isEmpty());
    else if (kind == "unterminated")
        QVERIFY(!writeFile(UNTERMINATED_GROUP).isEmpty());

    // Compared whole, so fileProblem() returns exactly these phrases, or an empty string when the
    // file is usable.
    QCOMPARE(ConfigSettings(m_path).fileProblem(), problem);
    // Looking changes nothing and logs nothing.
    QVERIFY(corruptCopies().isEmpty());
    QCOMPARE(LogCapture::messagesAt(QsLogging::Warn), QStringList());
}

void TestConfigSettings::refusedWriteIsLogged_data()
{
    QTest::addColumn<std::function<bool(ConfigSettings&)>>("write");

    using W = std::function<bool(ConfigSettings&)>;
    QTest::newRow("setScaleX") << W([](ConfigSettings& c) { return c.setScaleX(0, 1.0); });
    QTest::newRow("setQuadrants") << W([](ConfigSettings& c) { return c.setQuadrants(0, 1, 2, 3, 1); });
    QTest::newRow("saveROCandROI") << W([](ConfigSettings& c) { return c.saveROCandROI(1, 100, 50, 0, 1, 80); });
    // The last three arguments are given as 0, which convert to false.
    QTest::newRow("saveROCenables") << W([](ConfigSettings& c) { return c.saveROCenables(true, true, true, 0, 0, 0); });
    QTest::newRow("savePIDI0") << W([](ConfigSettings& c) { return c.savePIDI0(1, 2, 3, 4, 5, 6, 7, 8, 9, 10); });
    QTest::newRow("setDACmap") << W([](ConfigSettings& c) { return c.setDACmap(1, 2, 3); });
    QTest::newRow("setBPMmap") << W([](ConfigSettings& c) { return c.setBPMmap(1, 1, 1); });
    QTest::newRow("saveIIR") << W([](ConfigSettings& c) {
        // Zero-filled arrays; only whether the write reaches the disk matters here.
        const double a[10] = {}, b[10] = {};
        return c.saveIIR(a, b, a, b, a, b);
    });
}

void TestConfigSettings::refusedWriteIsLogged()
{
    QFETCH(std::function<bool(ConfigSettings&)>, write);

    // A plain file where the folder should be: no file can be made below it,
    // whoever runs the test.
    const QString blocker = m_dir->filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The path lies beneath a plain file, so no file can be created at it.
    const QString path = blocker + QStringLiteral("/config.ini");
    ConfigSettings config(path);

    // The caller learns it, to tell the operator.
    QVERIFY(!write(config));

    QTRY_COMPARE(LogCapture::messagesAt(QsLogging::Warn).size(), 1);
    const QString warning = LogCapture::messagesAt(QsLogging::Warn).at(0);
    // The warning names the path that failed, with native separators.
    QVERIFY2(warning.contains(QDir::toNativeSeparators(path)), qPrintable(warning));
    QVERIFY2(warning.contains(QStringLiteral("could not be written")), qPrintable(warning));

    // A write that the file system takes logs nothing.
    LogCapture::clear();
    ConfigSettings fine(m_path);
    // The same call on a writable path returns true and creates the file.
    QVERIFY(write(fine));
    QVERIFY(QFile::exists(m_path));
    // Gives a late warning time to arrive before asserting that none was logged.
    QTest::qWait(50);
    QCOMPARE(LogCapture::messagesAt(QsLogging::Warn), QStringList());
}

// No widgets are used, so a core application is enough to run the store's tests.
QTEST_GUILESS_MAIN(TestConfigSettings)
#include "tst_configsettings.moc"
