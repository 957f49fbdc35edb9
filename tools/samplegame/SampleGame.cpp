/*
 * Builds each release of the fake game as a map from bundle path to a recipe, then turns each
 * recipe into a file. Recipes makes the first release from one seeded stream and then replays
 * steps 1 to step on top of it, each step from its own stream, so step n holds every change of the
 * earlier steps. WriteRecipe makes a file's bytes in a fixed order: 64 KiB generated blocks, then
 * edits, then the appended tail, then the signature, then optional gzip. Write adds the version
 * file, executable and Info.plist, which depend on the version text rather than the step, and
 * Files lists the same paths without writing anything.
 */
#include "SampleGame.h"

#include "SeededRandom.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>

#include <zlib.h>

// Read by the generated shell script, which falls back to its default log file when the variable
// is unset or empty.
const char* const SampleGame::ArgumentsFileVariable = "TESSARY_SAMPLEGAME_ARGS";

namespace {

const QString App = QStringLiteral("Tessary-Online.app/Contents/");
const QString Data = QStringLiteral("Tessary-Online.app/Contents/Resources/Data/");

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * 1024;
// Content is generated per block of this size, each block from its own seed, so a block's bytes
// never depend on the blocks around it.
constexpr qint64 BlockSize = 64 * KiB;

enum class Kind
{
    Text,   // words: compresses well
    Binary, // few distinct bytes per block: compresses to about half
    Noise,  // random bytes: does not compress (audio banks)
    // The recipe's literal bytes are written as given; Fill is never called with this kind.
    Literal
};

// Overwrites iLength bytes at iOffset with bytes filled from iSeed; an offset past the end is
// clamped to the end, so such an edit appends.
struct Edit
{
    qint64 iOffset = 0;
    qint64 iLength = 0;
    quint64 iSeed = 0;
};

// How to make one file: iSize generated bytes from iSeed, then the edits in list order, then
// iAppend more bytes from iAppendSeed. When kind is Literal, only literal and bExecutable count.
struct Recipe
{
    Kind kind = Kind::Binary;
    qint64 iSize = 0;
    quint64 iSeed = 0;
    QList<Edit> edits;
    // Grows by one amount per step, so the tail gets longer each release; the whole tail is
    // refilled from iAppendSeed, which each step replaces.
    qint64 iAppend = 0;
    quint64 iAppendSeed = 0;
    QByteArray literal;
    bool bExecutable = false;
    // Written over the first bytes once the content is made: the signature
    // of a compressed format, so that tools which sniff it take the file
    // for one.
    QByteArray magic;
    // The content as a gzip stream instead of plain.
    bool bGzip = false;
};

using Game = QMap<QString, Recipe>;

// Seeds a fresh generator from the seed mixed with the block index, so a block depends only on
// those two and blocks can be made in any order. Noise keeps the top byte of each 64-bit draw.
// Text writes words from the table, each followed by a space or, about one time in nine, a
// newline, and cuts the last word short at length.
void Fill(Kind kind, quint64 seed, qint64 blockIndex, char* out, qint64 length)
{
    SeededRandom random(SeededRandom::Mix(seed, quint64(blockIndex)));
    if (kind == Kind::Noise) {
        for (qint64 i = 0; i < length; ++i)
            out[i] = char(random.Next() >> 56);
    } else if (kind == Kind::Binary) {
        random.FillFromSmallAlphabet(out, length);
    } else {
        static const char* const words[] = {
            "tessary", "online", "quest",   "shield", "dragon", "ember", "forge",  "valley", "guild", "rune",
            "portal",  "shadow", "crystal", "raid",   "arena",  "mana",  "spell",  "blade",  "tower", "relic",
            "storm",   "keep",   "harbor",  "market", "loot",   "skill", "talent", "mount",  "boss",  "zone"};
        qint64 i = 0;
        while (i < length) {
            // 30 is the size of the word table; changing the list means changing this number too.
            const char* word = words[random.Next() % 30];
            while (*word && i < length)
                out[i++] = *word++;
            if (i < length)
                out[i++] = (random.Next() % 9 == 0) ? '\n' : ' ';
        }
    }
}

// A gzip stream of `data`: zlib's gzip wrapper writes a header without name
// or time, so the same data always gives the same bytes.
bool Gzipped(const QByteArray& data, QByteArray& out)
{
    // Zero-initialised so that zalloc, zfree and opaque are null and zlib uses its default
    // allocator.
    z_stream stream{};
    // Window bits of 15 plus 16 make zlib write a gzip wrapper instead of a zlib one.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound is the largest output this input can need, so one deflate call with Z_FINISH
    // has room to end the stream; if it does not end, ok is false.
    out.resize(int(deflateBound(&stream, uLong(data.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const bool ok = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    // Shrinks the buffer to the bytes actually written.
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return ok;
}

// Creates the parent folders, then writes the file so that each step acts on what the earlier
// steps left. Returns false with error set at the first failure and leaves the partly written file
// behind.
bool WriteRecipe(const QString& path, const Recipe& recipe, QString& error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ReadWrite because the gzip step reads the file back; Truncate drops any earlier contents.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        error = QStringLiteral("could not write %1").arg(path);
        return false;
    }
    bool ok = true;
    if (recipe.kind == Kind::Literal) {
        ok = file.write(recipe.literal) == recipe.literal.size();
    } else {
        QByteArray block(BlockSize, Qt::Uninitialized);
        // Example: an iSize of 150 KiB gives blocks 0 and 1 of 64 KiB and block 2 of 22 KiB, each
        // filled with its own index.
        for (qint64 offset = 0, index = 0; ok && offset < recipe.iSize; offset += BlockSize, ++index) {
            const qint64 length = qMin(BlockSize, recipe.iSize - offset);
            Fill(recipe.kind, recipe.iSeed, index, block.data(), length);
            ok = file.write(block.constData(), length) == length;
        }
        for (const Edit& edit : recipe.edits) {
            QByteArray bytes(int(edit.iLength), Qt::Uninitialized);
            // Edits in Text files are filled as Binary, so the changed bytes are not words; Noise
            // files stay noise.
            Fill(recipe.kind == Kind::Noise ? Kind::Noise : Kind::Binary, edit.iSeed, 0, bytes.data(),
                 edit.iLength);
            // An offset beyond the current size is clamped to the end, and the write then extends
            // the file.
            ok = ok && file.seek(qMin(edit.iOffset, file.size())) && file.write(bytes) == bytes.size();
        }
        if (recipe.iAppend > 0) {
            QByteArray bytes(int(recipe.iAppend), Qt::Uninitialized);
            Fill(recipe.kind, recipe.iAppendSeed, 0, bytes.data(), recipe.iAppend);
            ok = ok && file.seek(file.size()) && file.write(bytes) == bytes.size();
        }
        // Written after the edits and the append, so neither can overwrite the signature.
        if (!recipe.magic.isEmpty())
            ok = ok && file.seek(0) && file.write(recipe.magic) == recipe.magic.size();
        if (ok && recipe.bGzip) {
            QByteArray packed;
            // The flush makes the buffered writes visible to readAll; the file is then emptied and
            // replaced by the gzip stream of its own content.
            ok = file.flush() && file.seek(0) && Gzipped(file.readAll(), packed) && file.resize(0) &&
                 file.seek(0) && file.write(packed) == packed.size();
        }
    }
    if (!ok || !file.flush()) {
        error = QStringLiteral("could not write %1").arg(path);
        return false;
    }
    file.close();
    // Set after closing; adds execute rights for owner, group and others to the rights the file
    // already has.
    if (recipe.bExecutable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                            QFileDevice::ExeOther);
    return true;
}

// A recipe with generated content only: no edits, append, signature or gzip.
Recipe Generated(Kind kind, qint64 size, quint64 seed)
{
    Recipe recipe;
    recipe.kind = kind;
    recipe.iSize = size;
    recipe.iSeed = seed;
    return recipe;
}

Recipe Literal(const QByteArray& text, bool executable = false)
{
    Recipe recipe;
    recipe.kind = Kind::Literal;
    recipe.literal = text;
    recipe.bExecutable = executable;
    return recipe;
}

// The script writes the version, the working folder and each argument on its own line into the
// file named by ArgumentsFileVariable, falling back to a file in TMPDIR or /tmp. It then prints
// how many arguments it got.
QByteArray Script(const QString& version)
{
    return QStringLiteral("#!/bin/sh\n"
                          "# Tessary Online sample game %1: records how it was started.\n"
                          "log=\"${%2:-${TMPDIR:-/tmp}/tessary-online-args.txt}\"\n"
                          "{\n"
                          "    echo \"version %1\"\n"
                          "    echo \"cwd $(pwd)\"\n"
                          "    for arg in \"$@\"; do printf 'arg %s\\n' \"$arg\"; done\n"
                          "} > \"$log\"\n"
                          "echo \"Tessary Online sample game %1 started with $# arguments\"\n")
        .arg(version, QLatin1String(SampleGame::ArgumentsFileVariable))
        .toUtf8();
}

// A minimal property list that names the executable and carries the version string.
QByteArray InfoPlist(const QString& version)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<plist version=\"1.0\">\n<dict>\n"
                          "  <key>CFBundleExecutable</key><string>Tessary-Online</string>\n"
                          "  <key>CFBundleIdentifier</key><string>com.quillmark.tessary</string>\n"
                          "  <key>CFBundleShortVersionString</key><string>%1</string>\n"
                          "</dict>\n</plist>\n")
        .arg(version)
        .toUtf8();
}

// The game of step `step` as recipes; the version words come later.
Game Recipes(int step, const SampleGame::Options& options)
{
    const bool large = options.size == SampleGame::Size::Large;
    const quint64 seed = options.iSeed;
    // Every first-release size and seed is drawn from this one stream in a fixed order, so adding
    // or moving a draw changes the bytes of every file drawn after it.
    SeededRandom random(SeededRandom::Mix(seed, 0));
    Game game;

    game[Data + QStringLiteral("sharedassets0.assets")] =
        Generated(Kind::Binary, large ? 40 * MiB : 3 * MiB, random.Next());
    game[Data + QStringLiteral("resources.assets")] =
        Generated(Kind::Binary, large ? 24 * MiB : 2 * MiB, random.Next());
    game[App + QStringLiteral("Frameworks/UnityPlayer.dylib")] =
        Generated(Kind::Binary, large ? 8 * MiB : 1 * MiB, random.Next());
    // Example: Small gives level0 to level5, Large gives level0 to level15.
    const int levels = large ? 16 : 6;
    for (int i = 0; i < levels; ++i)
        game[Data + QStringLiteral("level%1").arg(i)] =
            Generated(Kind::Binary, random.Between(large ? 256 * KiB : 48 * KiB, large ? 3 * MiB : 400 * KiB),
                      random.Next());
    for (int i = 0; i < 5; ++i)
        game[Data + QStringLiteral("Managed/Plugin%1.dll").arg(i)] =
            Generated(Kind::Text, random.Between(16 * KiB, large ? 1 * MiB : 160 * KiB), random.Next());
    const int banks = large ? 10 : 4;
    for (int i = 0; i < banks; ++i)
        game[Data + QStringLiteral("StreamingAssets/Audio/Mac/Bank%1.bank").arg(i)] =
            Generated(Kind::Noise, random.Between(64 * KiB, large ? 4 * MiB : 320 * KiB), random.Next());
    // A folder the launcher treats specially, and a name with a space.
    game[Data + QStringLiteral("StreamingAssets/Audio/Mac/DecodedBanks/English(US)/Voice Lines.bank")] =
        Generated(Kind::Noise, 96 * KiB, random.Next());
    const char* const languages[] = {"EN-US", "DE-DE", "FR-FR", "RU-RU", "PL-PL",
                                     "ES-ES", "PT-BR", "ZH-CN", "KO-KR"};
    for (const char* language : languages)
        game[Data + QStringLiteral("StreamingAssets/Localization/%1.json").arg(QLatin1String(language))] =
            Generated(Kind::Text, random.Between(2 * KiB, 12 * KiB), random.Next());
    // An empty file, written as zero bytes.
    game[Data + QStringLiteral("Managed/empty.txt")] = Literal(QByteArray());
    // Compressed files, which xdelta3 would otherwise hand to outside
    // decompressors: a real gzip stream, and files that only begin like
    // bzip2 and xz (the signature is all that xdelta3 looks at).
    Recipe gzip = Generated(Kind::Text, large ? 2 * MiB : 256 * KiB, random.Next());
    // The generated text is gzipped whole, so the stored file is a real gzip stream of varied
    // text.
    gzip.bGzip = true;
    game[Data + QStringLiteral("StreamingAssets/changelog.txt.gz")] = gzip;
    Recipe bzip2 = Generated(Kind::Binary, large ? 2 * MiB : 192 * KiB, random.Next());
    bzip2.magic = QByteArrayLiteral("BZh9");
    game[Data + QStringLiteral("StreamingAssets/terrain.bundle.bz2")] = bzip2;
    Recipe xz = Generated(Kind::Binary, large ? 2 * MiB : 192 * KiB, random.Next());
    xz.magic = QByteArrayLiteral("\xFD"
                                 "7zXZ\0");
    game[Data + QStringLiteral("StreamingAssets/interface.bundle.xz")] = xz;

    // Each release after the first changes the game a little.
    const QStringList bigFiles = {Data + QStringLiteral("sharedassets0.assets"),
                                  Data + QStringLiteral("resources.assets"),
                                  App + QStringLiteral("Frameworks/UnityPlayer.dylib")};
    // Steps are replayed from 1, so a recipe keeps the edits and the grown append of all earlier
    // steps, and the file list reflects every add, remove and rename so far.
    for (int s = 1; s <= step; ++s) {
        // Each step's stream depends only on the seed and the step number, so the changes of step
        // 3 are the same however many later steps are written.
        SeededRandom change(SeededRandom::Mix(seed, quint64(s) + 1000));
        for (const QString& path : bigFiles) {
            Recipe& recipe = game[path];
            // Two to five edits per big file per step, each 64 bytes to 4 KiB long, at an offset
            // that leaves at least 4 KiB before the end of the generated size.
            const int edits = int(change.Between(2, 5));
            for (int e = 0; e < edits; ++e)
                recipe.edits.append(
                    {change.Between(0, recipe.iSize - 4 * KiB), change.Between(64, 4 * KiB), change.Next()});
            recipe.iAppend += change.Between(1 * KiB, 16 * KiB);
            recipe.iAppendSeed = change.Next();
        }
        // Rewritten whole: a delta cannot pay off.
        game[Data + QStringLiteral("StreamingAssets/Audio/Mac/Bank%1.bank").arg(s % banks)].iSeed =
            change.Next();
        // A new seed rewrites the English localization every step. For the bank above, with 4
        // banks, step 5 rewrites Bank1.
        game[Data + QStringLiteral("StreamingAssets/Localization/EN-US.json")].iSeed = change.Next();
        // Added.
        game[Data + QStringLiteral("level%1").arg(levels + s - 1)] =
            Generated(Kind::Binary, change.Between(32 * KiB, large ? 2 * MiB : 256 * KiB), change.Next());
        // Removed: the oldest level after level0.
        for (int i = 1; i < levels + s; ++i) {
            // Example with 6 levels: step 1 adds level6 and removes level1, and step 2 adds level7
            // and removes level2. level0 is never removed, and the bound levels + s covers every
            // level added so far.
            if (game.remove(Data + QStringLiteral("level%1").arg(i)) > 0)
                break;
        }
        // Renamed, content unchanged.
        const QString plugin = Data + QStringLiteral("Managed/Plugin%1").arg(s % 5);
        for (auto it = game.begin(); it != game.end(); ++it) {
            if (it.key().startsWith(plugin) && it.key().endsWith(QLatin1String(".dll"))) {
                const Recipe recipe = it.value();
                // The loop breaks right after erase, so the erased iterator is never advanced.
                game.erase(it);
                game[plugin + QStringLiteral("-r%1.dll").arg(s)] = recipe;
                break;
            }
        }
        // The compressed files change too: the log grows at its end, the
        // bundles get small edits.
        game[Data + QStringLiteral("StreamingAssets/changelog.txt.gz")].iAppend +=
            change.Between(1 * KiB, 8 * KiB);
        // As with the big files, the log's tail is refilled each step from a new seed; the whole
        // grown text is then gzipped again.
        game[Data + QStringLiteral("StreamingAssets/changelog.txt.gz")].iAppendSeed = change.Next();
        for (const QString& name :
             {QStringLiteral("terrain.bundle.bz2"), QStringLiteral("interface.bundle.xz")}) {
            // One edit per step of 64 bytes to 2 KiB; the signature is written after the edits, so
            // an edit at offset 0 cannot remove it.
            Recipe& recipe = game[Data + QStringLiteral("StreamingAssets/") + name];
            recipe.edits.append(
                {change.Between(0, recipe.iSize - 4 * KiB), change.Between(64, 2 * KiB), change.Next()});
        }
    }
    return game;
}

} // namespace

// Adds the three files that Write adds for every version, so the list matches what Write creates;
// the sort puts those three in order among the recipe paths.
QStringList SampleGame::Files(int step, const Options& options)
{
    QStringList files = Recipes(step, options).keys();
    files << App + QStringLiteral("Info.plist") << App + QStringLiteral("MacOS/Tessary-Online")
          << App + QStringLiteral("Resources/version.txt");
    std::sort(files.begin(), files.end());
    return files;
}

bool SampleGame::Write(const QString& folder, const QString& version, int step, const Options& options,
                       QString& error)
{
    const QStringList numbers = version.split(QLatin1Char('.'));
    bool valid = numbers.size() == 4;
    for (const QString& number : numbers)
        valid = valid && !number.isEmpty() && number.toUInt() < 1000000 &&
                number == QString::number(number.toUInt());
    if (!valid) {
        error = QStringLiteral("the version must be four numbers A.B.C.D, not \"%1\"").arg(version);
        return false;
    }
    const QDir root(folder);
    // A missing folder is fine and is created by the writes; a non-empty one is refused so that
    // old files cannot mix into the new version.
    if (root.exists() && !root.isEmpty()) {
        error = QStringLiteral("%1 exists and is not empty").arg(folder);
        return false;
    }
    Game game = Recipes(step, options);
    // The version file holds the long form without a line end, as the
    // launcher reads it.
    const QString padded =
        QStringLiteral("%1.%2.%3.%4")
            .arg(numbers[0], numbers[1], numbers[2].rightJustified(3, QLatin1Char('0')), numbers[3]);
    game[App + QStringLiteral("Resources/version.txt")] =
        Literal(QStringLiteral("tessaryonline-macosx-full-").toUtf8() + padded.toUtf8());
    // The executable is read before any file is written, so an unreadable program leaves the
    // folder untouched.
    QByteArray executable = Script(version);
    if (!options.sExecutableFrom.isEmpty()) {
        QFile program(options.sExecutableFrom);
        if (!program.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("could not read %1").arg(options.sExecutableFrom);
            return false;
        }
        executable = program.readAll();
    }
    game[App + QStringLiteral("MacOS/Tessary-Online")] = Literal(executable, true);
    game[App + QStringLiteral("Info.plist")] = Literal(InfoPlist(version));
    // Files are written in path order, and the first failure stops the loop and leaves the files
    // written so far.
    for (auto it = game.constBegin(); it != game.constEnd(); ++it) {
        if (!WriteRecipe(root.absoluteFilePath(it.key()), it.value(), error))
            return false;
    }
    return true;
}
