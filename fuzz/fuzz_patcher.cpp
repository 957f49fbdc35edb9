// The folder patcher's instruction file ("manifest.xml" inside a patch
// archive): run as one step of a chain over a small installed folder and an
// extracted archive. The instructions may only read from those two folders
// and write into the output folder.

#include "FuzzSupport.h"
#include "archive/Patcher.h"

#include <QDir>
#include <QString>

namespace {

// Fixed contents that scripts/fuzz also writes into the seed instructions
// (with their digests), so that the fuzzer starts from steps that succeed.
const QByteArray InstalledFile = QByteArrayLiteral("alpha\n");
const QByteArray ArchiveFile = QByteArrayLiteral("bravo\n");
const QByteArray ArchiveDelta = QByteArrayLiteral("\xd6\xc3\xc4\x00 not a delta");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString previous = FuzzSupport::Path(QStringLiteral("previous"));
    static const QString extract = FuzzSupport::Path(QStringLiteral("extract"));
    static const QString output = FuzzSupport::Path(QStringLiteral("output"));

    // Fresh folders each run: a step may have changed them.
    for (const QString& folder : {previous, extract, output})
        FuzzSupport::Remove(folder);
    FuzzSupport::WriteFixture(previous + QStringLiteral("/Data/a.txt"), InstalledFile);
    FuzzSupport::WriteFixture(extract + QStringLiteral("/files/Data/b.txt"), ArchiveFile);
    FuzzSupport::WriteFixture(extract + QStringLiteral("/deltas/Data/a.txt.xdelta3"), ArchiveDelta);
    FuzzSupport::WriteInput(extract + QStringLiteral("/manifest.xml"), data, size);

    Patcher patcher;
    // No delta tool: a delta step fails at once instead of starting a
    // process per run; everything before it is what is read from the file.
    patcher.SetToolPath(FuzzSupport::Path(QStringLiteral("no-such-xdelta3")));
    QString error;
    patcher.PatchFolder(1, 1, QDir(previous), QDir(extract), QDir(output), error);

    FuzzSupport::ExpectOnlyInRoot(
        {QStringLiteral("previous"), QStringLiteral("extract"), QStringLiteral("output")},
        "the patcher wrote beside its folders");
    FuzzSupport::ExpectNoLinks(output, "the patcher made a link");
    return 0;
}
