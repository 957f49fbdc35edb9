/*
 * Builds synthetic game folders for file-updater benchmarks and checks the results. A seed and a
 * size drive a plan of paths, sizes and fillers, and each planned file is written in 64 KiB
 * blocks, so the same arguments always produce the same bytes. The MD5 of each file is hashed from
 * the bytes as they are written, and WriteToc lists those files with their digests and sizes.
 * Process running, cache warming, syncing, MD5 verification against a path map and result
 * formatting complete the toolkit.
 */
#include "BenchSupport.h"

#include "SeededRandom.h"

#include "util/Utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace Bench {

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * 1024;
// The unit of content generation: each block is seeded on its own, so changing this changes every
// generated file and digest.
constexpr qint64 BlockSize = 64 * KiB;

enum class Filler
{
    Text,  // words and line ends: deflates to about a third
    Binary // sixteen distinct bytes per block: deflates to a bit over half
};

// One file to write. A literal file is written from `literal` as is, and the seed, filler and
// noise fields are ignored for it.
struct Plan
{
    QString sPath;
    qint64 iSize = 0;
    quint64 iSeed = 0;
    int iNoisePerMille = 0; // share of incompressible blocks
    Filler filler = Filler::Binary;
    QByteArray literal; // the version file
    bool bLiteral = false;
};

// Fills eight bytes per random value, then takes the tail from the low bytes of one more value.
// For example, length 13 uses one value for bytes 0-7 and the low five bytes of the next for 8-12.
void FillNoise(SeededRandom& random, char* out, qint64 length)
{
    qint64 i = 0;
    for (; i + 8 <= length; i += 8) {
        const quint64 value = random.Next();
        std::memcpy(out + i, &value, 8);
    }
    for (quint64 value = random.Next(); i < length; ++i, value >>= 8)
        out[i] = char(value);
}

// Picks a word from the low bits of each value and a separator from the high half: a newline when
// (value >> 32) % 9 is 0, about one in nine, otherwise a space. A word may be cut off at the end
// of the block.
void FillText(SeededRandom& random, char* out, qint64 length)
{
    // Thirty words, matching the `% 30` below; adding or removing one changes every text file.
    static const char* const words[] = {
        "tessary", "online", "quest",   "shield", "dragon", "ember", "forge",  "valley", "guild", "rune",
        "portal",  "shadow", "crystal", "raid",   "arena",  "mana",  "spell",  "blade",  "tower", "relic",
        "storm",   "keep",   "harbor",  "market", "loot",   "skill", "talent", "mount",  "boss",  "zone"};
    qint64 i = 0;
    while (i < length) {
        const quint64 value = random.Next();
        const char* word = words[value % 30];
        while (*word && i < length)
            out[i++] = *word++;
        if (i < length)
            out[i++] = (value >> 32) % 9 == 0 ? '\n' : ' ';
    }
}

// The block's generator is derived from the plan seed and block index only, so every block can be
// rebuilt alone. The first draw chooses noise: with 250 per mille, about a quarter of blocks are
// noise; 0 never gives noise and 1000 always does.
void FillBlock(const Plan& plan, qint64 index, char* out, qint64 length)
{
    SeededRandom random(SeededRandom::Mix(plan.iSeed, quint64(index)));
    if (qint64(random.Next() % 1000) < plan.iNoisePerMille)
        FillNoise(random, out, length);
    else if (plan.filler == Filler::Text)
        FillText(random, out, length);
    else
        random.FillFromSmallAlphabet(out, length);
}

// Sizes of `count` files adding up to `total`: about 60 % small (1-32 KiB),
// 30 % medium (32-512 KiB), 9 % large (0.5-4 MiB) and 1 % very large
// (8-32 MiB) before scaling to the total.
QList<qint64> PlanSizes(int count, qint64 total, SeededRandom& random)
{
    // First pass draws unscaled sizes from the four bands; only their proportions matter.
    QList<double> raw;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const quint64 roll = random.Next() % 100;
        qint64 size = 0;
        if (roll < 60)
            size = random.Between(1 * KiB, 32 * KiB);
        else if (roll < 90)
            size = random.Between(32 * KiB, 512 * KiB);
        else if (roll < 99)
            size = random.Between(512 * KiB, 4 * MiB);
        else
            size = random.Between(8 * MiB, 32 * MiB);
        raw.append(double(size));
        sum += double(size);
    }
    QList<qint64> sizes;
    qint64 planned = 0;
    int largest = 0;
    for (int i = 0; i < count; ++i) {
        // Scales each size to the requested total and rounds, with a floor of one byte. For
        // example, raw 10 KiB and 30 KiB with total 100000 give 25000 and 75000.
        const qint64 size = qMax<qint64>(1, std::llround(raw.at(i) * double(total) / sum));
        sizes.append(size);
        planned += size;
        if (size > sizes.at(largest))
            largest = i;
    }
    // Gives the rounding remainder to the largest file so the sum hits `total` exactly. For
    // example, three sizes of 33333 for 100000 leave the largest with 33334. The one-byte floors
    // can still push the sum above a very small total.
    if (count > 0)
        sizes[largest] = qMax<qint64>(1, sizes.at(largest) + total - planned);
    return sizes;
}

QList<Plan> PlanGame(int files, qint64 totalBytes, quint64 seed, const QString& versionText)
{
    // The version file counts toward `files` but not toward `totalBytes`, so `files` is the final
    // file count.
    SeededRandom random(SeededRandom::Mix(seed, 7));
    QList<Plan> plans;
    const int dataFiles = versionText.isEmpty() ? files : files - 1;
    const QList<qint64> sizes = PlanSizes(qMax(0, dataFiles), totalBytes, random);
    // One folder per 50 data files, at least one; for example, 1000 data files spread over pack000
    // to pack019.
    const int folders = qMax(1, dataFiles / 50);
    static const int noiseShares[] = {0, 100, 250, 500, 750, 1000};
    for (int i = 0; i < sizes.size(); ++i) {
        Plan plan;
        plan.iSize = sizes.at(i);
        // Every plan takes its draws from one generator in a fixed order, so reordering or adding
        // a draw changes all later files.
        plan.iSeed = random.Next();
        plan.iNoisePerMille = noiseShares[random.Next() % 6];
        plan.filler = random.Next() % 3 == 0 ? Filler::Text : Filler::Binary;
        const char* suffix = plan.iNoisePerMille >= 750    ? "bank"
                             : plan.filler == Filler::Text ? "json"
                                                           : "assets";
        plan.sPath = QStringLiteral("Tessary-Online.app/Contents/Resources/Data/pack%1/asset%2.%3")
                         .arg(int(random.Next() % quint64(folders)), 3, 10, QLatin1Char('0'))
                         .arg(i, 5, 10, QLatin1Char('0'))
                         .arg(QLatin1String(suffix));
        plans.append(plan);
    }
    if (!versionText.isEmpty()) {
        Plan version;
        version.sPath = QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt");
        version.bLiteral = true;
        version.literal = versionText.toUtf8();
        version.iSize = version.literal.size();
        plans.append(version);
    }
    // Sorted by path so files are written, and later listed, in a stable order.
    std::sort(plans.begin(), plans.end(), [](const Plan& a, const Plan& b) { return a.sPath < b.sPath; });
    return plans;
}

// Creates parent folders as needed. The digest is computed over the same bytes passed to write(),
// not read back, and is lower-case hex.
bool WritePlan(const QString& path, const Plan& plan, QString& md5, QString& error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    bool ok = true;
    if (plan.bLiteral) {
        hash.addData(plan.literal);
        ok = file.write(plan.literal) == plan.literal.size();
    } else {
        QByteArray block(int(BlockSize), Qt::Uninitialized);
        // A 150 KiB file gives blocks 0 and 1 of 64 KiB and block 2 of 22 KiB. Each block's
        // content depends only on its index, not on the block before it.
        for (qint64 offset = 0, index = 0; ok && offset < plan.iSize; offset += BlockSize, ++index) {
            const qint64 length = qMin(BlockSize, plan.iSize - offset);
            FillBlock(plan, index, block.data(), length);
            hash.addData(block.constData(), int(length));
            ok = file.write(block.constData(), length) == length;
        }
    }
    if (!ok || !file.flush()) {
        error = QStringLiteral("could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    md5 = QString::fromLatin1(hash.result().toHex());
    return true;
}

} // namespace

// Stdout stream shared by every step report and progress line in this namespace.
QTextStream& Out()
{
    static QTextStream stream(stdout);
    return stream;
}

void Step(const QString& text)
{
    Out() << "- " << text << Qt::endl;
}

// On failure returns false with `written` holding the files completed so far. Progress is printed
// at most once per five seconds.
bool WriteGame(const QString& root, int files, qint64 totalBytes, quint64 seed, const QString& versionText,
               QList<GameFile>& written, QString& error)
{
    written.clear();
    const QList<Plan> plans = PlanGame(files, totalBytes, seed, versionText);
    const QDir folder(root);
    QElapsedTimer clock;
    clock.start();
    qint64 done = 0;
    for (const Plan& plan : plans) {
        GameFile file;
        file.sPath = plan.sPath;
        file.iSize = plan.iSize;
        if (!WritePlan(folder.absoluteFilePath(plan.sPath), plan, file.sMd5, error))
            return false;
        written.append(file);
        done += plan.iSize;
        if (clock.elapsed() > 5000) {
            Out() << "    " << written.size() << " files, " << Mb(done) << " written" << Qt::endl;
            clock.restart();
        }
    }
    return true;
}

// A fixed-shape set: even indexes are text files, odd ones are all-noise binary, each 2048 to 6144
// bytes, 100 per folder. For example, index 123 becomes Data/0001/000123.bin. The seed comes from
// the file count, so the same count gives the same files.
bool WriteSmallFileGame(const QString& root, int files, const QString& versionText, QList<GameFile>& written,
                        QString& error)
{
    written.clear();
    QList<Plan> plans;
    SeededRandom random(SeededRandom::Mix(quint64(files), 16));
    for (int i = 0; i < files; ++i) {
        Plan plan;
        const bool text = i % 2 == 0;
        plan.sPath = QStringLiteral("Data/%1/%2.%3")
                         .arg(i / 100, 4, 10, QLatin1Char('0'))
                         .arg(i, 6, 10, QLatin1Char('0'))
                         .arg(text ? QStringLiteral("txt") : QStringLiteral("bin"));
        plan.iSize = 2 * KiB + qint64(random.Next() % quint64(4 * KiB + 1));
        plan.iSeed = random.Next();
        plan.filler = text ? Filler::Text : Filler::Binary;
        plan.iNoisePerMille = text ? 0 : 1000;
        plans.append(plan);
    }
    if (!versionText.isEmpty()) {
        Plan version;
        version.sPath = QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt");
        version.bLiteral = true;
        version.literal = versionText.toUtf8();
        version.iSize = version.literal.size();
        plans.append(version);
    }
    std::sort(plans.begin(), plans.end(), [](const Plan& a, const Plan& b) { return a.sPath < b.sPath; });
    const QDir folder(root);
    QElapsedTimer clock;
    clock.start();
    for (const Plan& plan : plans) {
        GameFile file;
        file.sPath = plan.sPath;
        file.iSize = plan.iSize;
        if (!WritePlan(folder.absoluteFilePath(plan.sPath), plan, file.sMd5, error))
            return false;
        written.append(file);
        if (clock.elapsed() > 5000) {
            Out() << "    " << written.size() << " of " << plans.size() << " files written" << Qt::endl;
            clock.restart();
        }
    }
    return true;
}

bool WriteToc(const QString& path, const QList<GameFile>& files, QString& error)
{
    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("toc"));
    for (const GameFile& file : files) {
        writer.writeStartElement(QStringLiteral("file"));
        // Each entry names the zipped file, with ".zip" appended; md5 and filesize describe the
        // unpacked content.
        writer.writeAttribute(QStringLiteral("path"), file.sPath + QStringLiteral(".zip"));
        writer.writeAttribute(QStringLiteral("md5"), file.sMd5);
        writer.writeAttribute(QStringLiteral("filesize"), QString::number(file.iSize));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // QSaveFile replaces the file at `path` only on commit(), so a failed write leaves any earlier
    // table in place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        error = QStringLiteral("could not write %1").arg(path);
        return false;
    }
    return true;
}

qint64 TotalBytes(const QList<GameFile>& files)
{
    qint64 total = 0;
    for (const GameFile& file : files)
        total += file.iSize;
    return total;
}

// Reads each file to its end in 1 MiB chunks so its pages sit in the cache before timing; files
// that cannot be opened are skipped.
void WarmCache(const QString& root, const QStringList& relativePaths)
{
    const QDir folder(root);
    QByteArray buffer(int(MiB), Qt::Uninitialized);
    for (const QString& path : relativePaths) {
        QFile file(folder.absoluteFilePath(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (file.read(buffer.data(), buffer.size()) > 0) {
        }
    }
}

// Flushes dirty data of all file systems, so one step's write-back does not land in the next
// step's timing.
void Settle()
{
    ::sync();
}

// With `output` null, the child's stdout goes straight to ours. Stderr is always captured, and its
// first 2000 bytes are put into `error` on failure. An empty working folder keeps the current one.
bool Run(const QString& program, const QStringList& arguments, const QString& workingFolder,
         QByteArray* output, QString& error)
{
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::ForwardedOutputChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        error = QStringLiteral("could not start %1: %2").arg(program, process.errorString());
        return false;
    }
    QByteArray errors;
    // Read as it comes: a tool that fills its pipe would otherwise stall.
    while (!process.waitForFinished(100)) {
        if (output)
            output->append(process.readAllStandardOutput());
        errors.append(process.readAllStandardError());
        // Leaves the loop if the child is no longer running, even though waitForFinished reported
        // no finish.
        if (process.state() == QProcess::NotRunning)
            break;
    }
    if (output)
        output->append(process.readAllStandardOutput());
    errors.append(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QStringLiteral("%1 failed (exit code %2): %3")
                    .arg(program)
                    .arg(process.exitCode())
                    .arg(QString::fromLocal8Bit(errors.left(2000)).trimmed());
        return false;
    }
    return true;
}

// A path that is not a regular file counts as differing and is marked " (missing)". Every mismatch
// is counted, but only the first five are named.
bool Verify(const QString& root, const QMap<QString, QString>& md5ByPath, QString& error)
{
    const QDir folder(root);
    QStringList wrong;
    int wrongCount = 0;
    for (auto it = md5ByPath.constBegin(); it != md5ByPath.constEnd(); ++it) {
        const QString path = folder.absoluteFilePath(it.key());
        const QString md5 = QFileInfo(path).isFile() ? Utils::CalculateMd5(path) : QString();
        if (md5 != it.value()) {
            if (wrongCount < 5)
                wrong.append(it.key() + (md5.isEmpty() ? QStringLiteral(" (missing)") : QString()));
            ++wrongCount;
        }
    }
    if (wrongCount == 0)
        return true;
    error = QStringLiteral("%1 of %2 files differ from the table of contents, e.g. %3")
                .arg(wrongCount)
                .arg(md5ByPath.size())
                .arg(wrong.join(QStringLiteral(", ")));
    return false;
}

// Removes whatever is at `path` and recreates it. Returns true only if the folder now exists and
// is empty.
bool FreshFolder(const QString& path)
{
    if (QFileInfo::exists(path))
        Utils::rmDir(path);
    return QDir().mkpath(path) && QDir(path).isEmpty();
}

// Decimal megabytes with one decimal place; for example, 1234567 bytes gives "1.2 MB".
QString Mb(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
}

// Smallest positive value. Zero and negative values are ignored, and -1 means there were none; for
// example, {0, 2.5, 1.8} gives 1.8.
double Best(const QList<double>& values)
{
    double best = -1;
    for (double value : values) {
        if (value > 0 && (best < 0 || value < best))
            best = value;
    }
    return best;
}

} // namespace Bench
