// The version text of the game bundle's "version.txt" and of the update
// manifest: parsed, and turned into every name and path the launcher builds
// from it.

#include "FuzzSupport.h"
#include "update/Version.h"

#include <QString>

namespace {

void Use(const Version& version)
{
    // Every name the update site is asked for.
    volatile int length =
        version.toString(true).size() + version.toString(false).size() + version.toShortString(true).size() +
        version.GetTocUrl().size() + version.GetTocUrlPath().size() + version.GetPatchUrl(version).size() +
        version.GetPatchUrlPath(version).size() + version.toPatchString(version, false).size();
    (void)length;
    volatile bool compared = version < version || version == Version() || version != version;
    (void)compared;
}

void ExpectSame(const Version& a, const Version& b, const QString& text)
{
    if (a.m_sApplication != b.m_sApplication || a.m_sPlatform != b.m_sPlatform || a.m_iMajor != b.m_iMajor ||
        a.m_iMinor != b.m_iMinor || a.m_iRevision != b.m_iRevision || a.m_iBuild != b.m_iBuild)
        FuzzSupport::Fail("a version does not read back from its own text", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const Version version = Version::FromString(text);
    Use(version);
    // A version that was read must read back from the text it writes, or a
    // stored version file would name another version next time.
    if (!version.m_sApplication.isEmpty() || !version.m_sPlatform.isEmpty()) {
        ExpectSame(Version::FromString(version.toString(true)), version, text);
        ExpectSame(Version::FromString(version.toString(false)), version, text);
    }
    Use(Version::FromShortString(text, QStringLiteral("tessaryonline"), QStringLiteral("macosx")));

    // The file as the launcher reads it (its own decoding, NUL handling).
    static const QString file = FuzzSupport::Path(QStringLiteral("version.txt"));
    FuzzSupport::WriteInput(file, data, size);
    Use(Version::FromFile(file));
    return 0;
}
