// Zip extraction of downloaded archives: a whole archive into a fresh folder
// (as the folder patcher does), and a one-file archive checked against an
// expected size and digest (as the file updater does). Nothing may land
// outside the destination, and no link may be made.

#include "FuzzSupport.h"
#include "archive/Zip.h"

#include <QDir>
#include <QString>

namespace {

// Keeps every run's disk use bounded, whatever the archive claims.
constexpr qint64 SizeLimit = 64 * 1024 * 1024;
constexpr qint64 ExpectedSize = 256 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString archive = FuzzSupport::Path(QStringLiteral("archive.zip"));
    static const QString whole = FuzzSupport::Path(QStringLiteral("whole"));
    static const QString single = FuzzSupport::Path(QStringLiteral("single"));
    FuzzSupport::WriteInput(archive, data, size);
    QString error;

    FuzzSupport::Remove(whole);
    QDir().mkpath(whole);
    {
        Zip zip(archive);
        zip.SetSizeLimit(SizeLimit);
        zip.ExtractAll(QDir(whole), error, QString());
    }

    FuzzSupport::Remove(single);
    QDir().mkpath(single);
    {
        Zip zip(archive);
        zip.SetSizeLimit(SizeLimit);
        zip.SetExpectedContent(ExpectedSize, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        zip.ExtractAll(QDir(single), error, QStringLiteral("file.bin"));
    }

    FuzzSupport::ExpectOnlyInRoot(
        {QStringLiteral("archive.zip"), QStringLiteral("whole"), QStringLiteral("single")},
        "the extraction wrote beside its destination");
    FuzzSupport::ExpectNoLinks(whole, "the extraction made a link");
    FuzzSupport::ExpectNoLinks(single, "the extraction made a link");
    FuzzSupport::Remove(whole);
    FuzzSupport::Remove(single);
    return 0;
}
