#include "UnityPlayerPrefs.h"

#include "log/QsLog.h"
#include "util/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>

#include <plist/plist.h>

#include <locale.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct PlistDeleter
{
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist reads XML reals with strtod, which follows the C library's
// numeric locale; Qt sets that to the user's, and with a decimal comma
// "0.75" would read as 0 (and be saved back as 0). The guard puts this
// thread in the "C" locale while it lives.
class CLocaleScope
{
public:
    CLocaleScope()
        : m_c(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)))
    {
        if (m_c != static_cast<locale_t>(nullptr))
            m_previous = uselocale(m_c);
    }
    ~CLocaleScope()
    {
        if (m_c == static_cast<locale_t>(nullptr))
            return;
        uselocale(m_previous);
        freelocale(m_c);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_c;
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

// Limits on what is handed to libplist. Its readers and its free() recurse
// once per nesting level and copy every reference of a binary file as a tree
// of its own, so a small hostile file can exhaust the stack or the memory;
// the game's own preferences are a flat dictionary a few kilobytes long.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
constexpr int kMaxNesting = 64;
constexpr quint64 kMaxBinaryNodes = 1u << 20;
constexpr quint64 kMaxBinaryPayloadBytes = 64 * 1024 * 1024;

enum class FileState
{
    Missing,
    Unreadable,
    Read
};

// Reads the preference file whole. Only a path at which nothing stands is
// Missing; anything else that cannot be read (a folder, a pipe, a dangling
// link, no permission, too large) is Unreadable.
FileState ReadPreferenceFile(const QString& path, QByteArray& bytes, QString& error)
{
    struct stat link;
    if (::lstat(QFile::encodeName(path).constData(), &link) != 0 && errno == ENOENT)
        return FileState::Missing;
    const QFileInfo info(path);
    if (!info.isFile()) {
        error = QStringLiteral("not a regular file");
        return FileState::Unreadable;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return FileState::Unreadable;
    }
    // Read at most one byte past the limit: the file may grow while it is read.
    bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        error = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
        bytes.clear();
        return FileState::Unreadable;
    }
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        bytes.clear();
        return FileState::Unreadable;
    }
    return FileState::Read;
}

quint64 ReadBigEndian(const uchar* bytes, int count)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Walks a binary property list the way libplist will read it, without
// recursion, and refuses what would crash or exhaust it: references out of
// range, objects past their region, nesting deeper than kMaxNesting (a
// reference cycle is endless nesting), a tree that expands beyond the node
// or byte limits, and text holding U+0000 (libplist asserts on it) or, in
// one-byte strings, bytes that are not ASCII (they would reach the writer as
// invalid UTF-8).
bool CheckBinaryPropertyList(const QByteArray& data, QString& error)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const quint64 size = static_cast<quint64>(data.size());
    constexpr quint64 kHeader = 8;
    constexpr quint64 kTrailer = 32;
    if (size < kHeader + kTrailer) {
        error = QStringLiteral("binary property list too short");
        return false;
    }
    const uchar* trailer = bytes + size - kTrailer;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 objectCount = ReadBigEndian(trailer + 8, 8);
    const quint64 rootObject = ReadBigEndian(trailer + 16, 8);
    const quint64 tableOffset = ReadBigEndian(trailer + 24, 8);
    const auto validWidth = [](int width) { return width == 1 || width == 2 || width == 4 || width == 8; };
    if (!validWidth(offsetSize) || !validWidth(refSize) || objectCount == 0 || rootObject >= objectCount ||
        tableOffset < kHeader || tableOffset >= size - kTrailer ||
        objectCount > (size - kTrailer - tableOffset) / static_cast<quint64>(offsetSize)) {
        error = QStringLiteral("binary property list trailer out of range");
        return false;
    }
    // Objects and their references must end before the offset table.
    const quint64 end = tableOffset;

    struct Pending
    {
        quint64 index;
        int depth; // containers enclosing the object
    };
    std::vector<Pending> stack{{rootObject, 0}};
    quint64 nodes = 0;
    quint64 payload = 0;
    while (!stack.empty()) {
        const Pending item = stack.back();
        stack.pop_back();
        if (item.index >= objectCount) {
            error = QStringLiteral("binary property list reference out of range");
            return false;
        }
        quint64 at = ReadBigEndian(bytes + tableOffset + item.index * offsetSize, offsetSize);
        if (at < kHeader || at >= end) {
            error = QStringLiteral("binary property list object offset out of range");
            return false;
        }
        const int type = bytes[at] >> 4;
        const int low = bytes[at] & 0x0f;
        ++at;
        quint64 length = static_cast<quint64>(low);
        const bool counted =
            type == 0x4 || type == 0x5 || type == 0x6 || type == 0xa || type == 0xc || type == 0xd;
        if (counted && low == 0x0f) {
            // The length follows as an integer object of 1, 2, 4 or 8 bytes.
            if (at >= end || (bytes[at] >> 4) != 0x1 || (bytes[at] & 0x0f) > 3) {
                error = QStringLiteral("binary property list length malformed");
                return false;
            }
            const int width = 1 << (bytes[at] & 0x0f);
            if (static_cast<quint64>(width) >= end - at) {
                error = QStringLiteral("binary property list length out of range");
                return false;
            }
            length = ReadBigEndian(bytes + at + 1, width);
            at += 1 + static_cast<quint64>(width);
        }
        const quint64 room = end - at;
        bool fits = true;
        quint64 children = 0;
        switch (type) {
        case 0x0: // null, false, true
            fits = low == 0x0 || low == 0x8 || low == 0x9;
            break;
        case 0x1: // integer of 1 to 16 bytes
            fits = low <= 4 && (quint64(1) << low) <= room;
            break;
        case 0x2: // real of 4 or 8 bytes
            fits = (low == 2 || low == 3) && (quint64(1) << low) <= room;
            break;
        case 0x3: // date
            fits = low == 3 && 8 <= room;
            break;
        case 0x8: // UID
            fits = static_cast<quint64>(low) + 1 <= room;
            break;
        case 0x4: // data
            fits = length <= room;
            payload += length;
            break;
        case 0x5: // ASCII string
            fits = length <= room;
            for (quint64 i = 0; fits && i < length; ++i)
                fits = bytes[at + i] != 0 && bytes[at + i] < 0x80;
            payload += length;
            break;
        case 0x6: // UTF-16 string
            fits = length <= room / 2;
            for (quint64 i = 0; fits && i < length; ++i)
                fits = bytes[at + 2 * i] != 0 || bytes[at + 2 * i + 1] != 0;
            payload += 4 * length; // the UTF-8 copy needs up to four bytes per unit
            break;
        case 0xa: // array
        case 0xc: // set
            fits = length <= room / static_cast<quint64>(refSize);
            children = length;
            break;
        case 0xd: // dictionary: the key references, then the value references
            fits = length <= room / (2 * static_cast<quint64>(refSize));
            children = 2 * length;
            break;
        default:
            fits = false;
            break;
        }
        if (!fits) {
            error = QStringLiteral("binary property list object malformed or out of range");
            return false;
        }
        if (payload > kMaxBinaryPayloadBytes) {
            error =
                QStringLiteral("binary property list expands beyond %1 bytes").arg(kMaxBinaryPayloadBytes);
            return false;
        }
        if (children == 0)
            continue;
        if (item.depth + 1 > kMaxNesting) {
            error = QStringLiteral("property list nested deeper than %1 levels").arg(kMaxNesting);
            return false;
        }
        nodes += children;
        if (nodes > kMaxBinaryNodes) {
            error = QStringLiteral("binary property list expands beyond %1 objects").arg(kMaxBinaryNodes);
            return false;
        }
        for (quint64 i = 0; i < children; ++i) {
            const quint64 ref = ReadBigEndian(bytes + at + i * refSize, refSize);
            if (type == 0xd && i < length) {
                // Keys must be strings; checked here so a key never nests.
                if (ref >= objectCount) {
                    error = QStringLiteral("binary property list reference out of range");
                    return false;
                }
                const quint64 keyAt = ReadBigEndian(bytes + tableOffset + ref * offsetSize, offsetSize);
                if (keyAt < kHeader || keyAt >= end ||
                    ((bytes[keyAt] >> 4) != 0x5 && (bytes[keyAt] >> 4) != 0x6)) {
                    error = QStringLiteral("binary property list dictionary key is not a string");
                    return false;
                }
            }
            stack.push_back({ref, item.depth + 1});
        }
    }
    return true;
}

// Finds `token` in `data` from `from`; the position after it, or -1.
int SkipPast(const QByteArray& data, int from, const char* token)
{
    const int found = data.indexOf(token, from);
    return found < 0 ? -1 : found + static_cast<int>(qstrlen(token));
}

// An XML property list may not hold U+0000 (libplist asserts on it) and may
// not nest deeper than kMaxNesting elements. The scan errs towards deeper:
// every start tag opens a level unless it plainly closes itself.
bool CheckXmlPropertyList(const QByteArray& data, QString& error)
{
    if (data.contains('\0')) {
        error = QStringLiteral("XML property list holds a zero byte");
        return false;
    }
    int depth = 0;
    int at = 0;
    while ((at = data.indexOf('<', at)) >= 0) {
        if (data.mid(at, 4) == "<!--") {
            at = SkipPast(data, at + 4, "-->");
        } else if (data.mid(at, 9) == "<![CDATA[") {
            at = SkipPast(data, at + 9, "]]>");
        } else if (data.mid(at, 2) == "<?") {
            at = SkipPast(data, at + 2, "?>");
        } else if (data.mid(at, 2) == "<!" || data.mid(at, 2) == "</") {
            if (data.at(at + 1) == '/')
                depth = qMax(0, depth - 1);
            at = SkipPast(data, at + 2, ">");
        } else {
            const int close = data.indexOf('>', at + 1);
            const QByteArray tag = data.mid(at + 1, close < 0 ? -1 : close - at - 1);
            // A quote before the first '>' may hide it in an attribute value:
            // then the tag counts as opening.
            const bool closesItself =
                tag.endsWith('/') && tag.count('"') % 2 == 0 && tag.count('\'') % 2 == 0;
            // Beside the containers: the <plist> element and one leaf element.
            if (!closesItself && ++depth > kMaxNesting + 2) {
                error = QStringLiteral("property list nested deeper than %1 levels").arg(kMaxNesting);
                return false;
            }
            at = close < 0 ? -1 : close + 1;
        }
        if (at < 0)
            break;
    }
    return true;
}

bool IsStrictUtf8(const char* text, qint64 length)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QTextCodec::codecForMib(106)->toUnicode(text, static_cast<int>(length), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// After parsing: every key and text is UTF-8 without U+0000, so the strings
// read and the strings a later save writes back stay what they were. Walks
// without recursion (the depth is already bounded, the width is not).
bool CheckParsedStrings(plist_t root, QString& error)
{
    std::vector<plist_t> pending{root};
    while (!pending.empty()) {
        const plist_t node = pending.back();
        pending.pop_back();
        switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            if (!text || qstrlen(text) != length || !IsStrictUtf8(text, static_cast<qint64>(length))) {
                error = QStringLiteral("property list text is not valid UTF-8");
                return false;
            }
            break;
        }
        case PLIST_ARRAY:
            for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i)
                pending.push_back(plist_array_get_item(node, i));
            break;
        case PLIST_DICT: {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                if (!value) {
                    std::free(key);
                    break;
                }
                const bool valid = key && IsStrictUtf8(key, static_cast<qint64>(qstrlen(key)));
                std::free(key);
                if (!valid) {
                    std::free(it);
                    error = QStringLiteral("property list key is not valid UTF-8");
                    return false;
                }
                pending.push_back(value);
            }
            std::free(it);
            break;
        }
        default:
            break;
        }
    }
    return true;
}

// Parses a binary or XML property list after the checks above; null with
// `error` set when the bytes are neither or would not be safe to hand over.
PlistPtr ParsePropertyList(const QByteArray& bytes, QString& error)
{
    if (bytes.isEmpty() || bytes.size() > kMaxFileBytes) {
        error = QStringLiteral("empty or larger than %1 bytes").arg(kMaxFileBytes);
        return PlistPtr();
    }
    // libplist takes exactly these eight bytes as the mark of a binary list.
    const bool binary = bytes.startsWith("bplist00");
    if (binary ? !CheckBinaryPropertyList(bytes, error) : !CheckXmlPropertyList(bytes, error))
        return PlistPtr();
    const CLocaleScope cLocale;
    plist_t raw = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!root) {
        error = QStringLiteral("not a property list");
        return PlistPtr();
    }
    if (!CheckParsedStrings(root.get(), error))
        return PlistPtr();
    return root;
}

// Strings handed out by libplist are malloc'ed UTF-8.
QString TakeUtf8(char* text)
{
    const QString result = text ? QString::fromUtf8(text) : QString();
    std::free(text);
    return result;
}

// Integers are stored as 64-bit patterns; the binary and XML readers put a
// negative number there in two's complement, so the signed view is the
// number the file holds (only integers above 2^63 would read wrong, and no
// preference holds one).
double NumberValue(plist_t node)
{
    if (plist_get_node_type(node) == PLIST_REAL) {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    uint64_t bits = 0;
    plist_get_uint_val(node, &bits);
    return static_cast<double>(static_cast<int64_t>(bits));
}

// The file encoding of an in-memory value, or null for kinds that are not
// written (the file's entry is then left as it is).
plist_t EncodeValue(const QVariant& value)
{
    switch (static_cast<int>(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
        // Written as a signed 32-bit number; the writer picks the byte width
        // and stores negative numbers as signed 8-byte integers.
        return plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(value.toInt())));
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    default:
        return nullptr;
    }
}

// Serialises `list` as a binary property list and replaces the file at
// `path` with it, but only when `holdsWhatWasMeant` accepts the encoded
// bytes. The new content goes to a temporary file beside the old one and is
// renamed over it only when completely written, so a crash or a full disk
// leaves the previous preferences intact.
bool WriteMyPropertyListToFile(plist_t list, const QString& path,
                               const std::function<bool(const QByteArray&)>& holdsWhatWasMeant)
{
    char* buffer = nullptr;
    uint32_t length = 0;
    plist_to_bin(list, &buffer, &length);
    QByteArray bytes;
    if (buffer && length > 0 && length <= static_cast<uint32_t>(std::numeric_limits<int>::max()))
        bytes = QByteArray(buffer, static_cast<int>(length));
    std::free(buffer);
    if (bytes.isEmpty() || !holdsWhatWasMeant(bytes)) {
        MessageBoxes::Show({QStringLiteral("CFPropertyListWrite"),
                            QStringLiteral("The preferences could not be encoded as a binary property list."),
                            QStringLiteral("OK"), QString(), MessageBoxes::Critical});
        return false;
    }

    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QLOG_WARN()
            << QStringLiteral("Cannot write the player preferences %1: %2").arg(path, file.errorString());
        return false;
    }
    // commit() does not notice when flushing its buffer fails (a full disk, a
    // file-size limit) and would rename a truncated file into place; flush
    // first and discard the temporary file when anything is missing.
    if (file.write(bytes) != bytes.size() || !file.flush())
        file.cancelWriting();
    if (!file.commit()) {
        QLOG_WARN()
            << QStringLiteral("Writing the player preferences %1 failed: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Reads the string and number entries of a dictionary into `values`.
void CollectValues(plist_t dict, QHash<QString, QVariant>& values)
{
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    for (;;) {
        char* rawKey = nullptr;
        plist_t node = nullptr;
        plist_dict_next_item(dict, it, &rawKey, &node);
        if (!node) {
            std::free(rawKey);
            break;
        }
        const QString key = TakeUtf8(rawKey);
        switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            values.insert(key, TakeUtf8(text));
            break;
        }
        case PLIST_UINT:
        case PLIST_REAL:
            values.insert(key, NumberValue(node));
            break;
        default:
            break; // booleans, data, dates, arrays, dictionaries stay in the file only
        }
    }
    std::free(it);
}

// Whether `read` (as loaded back from the file) holds `meant` as Save wrote it.
bool ReadsBackAs(const QVariant& meant, const QVariant& read)
{
    if (static_cast<int>(meant.type()) == QMetaType::QString)
        return static_cast<int>(read.type()) == QMetaType::QString && read.toString() == meant.toString();
    return static_cast<int>(read.type()) == QMetaType::Double && read.toDouble() == double(meant.toInt());
}

} // namespace

UnityPlayerPrefs::UnityPlayerPrefs(QString company, QString product)
    : m_sCompany(std::move(company))
    , m_sProduct(std::move(product))
{}

QString UnityPlayerPrefs::FilePath() const
{
    return QDir::homePath() %
           QStringLiteral("/Library/Preferences/unity.%1.%2.plist").arg(m_sCompany, m_sProduct);
}

bool UnityPlayerPrefs::ParseValues(const QByteArray& bytes, QHash<QString, QVariant>& values, QString& error)
{
    const PlistPtr root = ParsePropertyList(bytes, error);
    if (!root)
        return false;
    if (plist_get_node_type(root.get()) != PLIST_DICT) {
        error = QStringLiteral("the root is not a dictionary");
        return false;
    }
    CollectValues(root.get(), values);
    return true;
}

bool UnityPlayerPrefs::Load()
{
    const QString path = FilePath();
    QByteArray bytes;
    QString error;
    if (ReadPreferenceFile(path, bytes, error) != FileState::Read)
        return false;
    m_lastModified = QFileInfo(path).lastModified();
    if (!ParseValues(bytes, m_values, error)) {
        QLOG_WARN() << QStringLiteral("The player preferences %1 are not usable: %2").arg(path, error);
        return false;
    }
    return true;
}

bool UnityPlayerPrefs::Save()
{
    const QString path = FilePath();
    PlistPtr root;
    QByteArray bytes;
    QString error;
    switch (ReadPreferenceFile(path, bytes, error)) {
    case FileState::Missing:
        root.reset(plist_new_dict());
        break;
    case FileState::Unreadable:
        // Starting empty would replace the player's settings with ours alone.
        QLOG_WARN()
            << QStringLiteral("The player preferences %1 cannot be read (%2); not saving").arg(path, error);
        return false;
    case FileState::Read:
        root = ParsePropertyList(bytes, error);
        if (root && plist_get_node_type(root.get()) != PLIST_DICT)
            error = QStringLiteral("the root is not a dictionary");
        if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
            QLOG_WARN() << QStringLiteral("The player preferences %1 are not usable (%2); not saving")
                               .arg(path, error);
            return false;
        }
        break;
    }

    QHash<QString, QVariant> written;
    for (const QString& key : qAsConst(m_changedKeys)) {
        const auto value = m_values.constFind(key);
        if (value == m_values.constEnd())
            continue;
        if (plist_t node = EncodeValue(*value)) {
            plist_dict_set_item(root.get(), key.toUtf8().constData(), node);
            written.insert(key, *value);
        }
    }
    const uint32_t entries = plist_dict_get_size(root.get());

    // libplist writes some texts (U+0000, unpaired surrogates) as something
    // else or as a file that no longer loads; such a save must not replace
    // the file. The new bytes are read back as Load would read them.
    const auto holdsWhatWasMeant = [&](const QByteArray& encoded) {
        QString readError;
        const PlistPtr reread = ParsePropertyList(encoded, readError);
        if (!reread || plist_get_node_type(reread.get()) != PLIST_DICT ||
            plist_dict_get_size(reread.get()) != entries) {
            QLOG_WARN()
                << QStringLiteral("The encoded player preferences do not read back: %1").arg(readError);
            return false;
        }
        QHash<QString, QVariant> values;
        CollectValues(reread.get(), values);
        for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
            if (!ReadsBackAs(it.value(), values.value(it.key()))) {
                QLOG_WARN()
                    << QStringLiteral("The player preference %1 does not read back as written").arg(it.key());
                return false;
            }
        }
        return true;
    };
    return WriteMyPropertyListToFile(root.get(), path, holdsWhatWasMeant);
}

bool UnityPlayerPrefs::KeyExists(const QString& key) const
{
    return m_values.contains(key);
}

int UnityPlayerPrefs::GetInt(const QString& key) const
{
    return m_values.value(key).toInt();
}

float UnityPlayerPrefs::GetFloat(const QString& key) const
{
    return m_values.value(key).toFloat();
}

QString UnityPlayerPrefs::GetString(const QString& key) const
{
    return m_values.value(key).toString();
}

void UnityPlayerPrefs::SetInt(const QString& key, int value)
{
    Set(key, value);
}

void UnityPlayerPrefs::SetFloat(const QString& key, float value)
{
    Set(key, value);
}

void UnityPlayerPrefs::SetString(const QString& key, const QString& value)
{
    Set(key, value);
}

void UnityPlayerPrefs::SetBinary(const QString& key, const QByteArray& value)
{
    Set(key, value);
}

void UnityPlayerPrefs::Set(const QString& key, const QVariant& value)
{
    m_values.insert(key, value);
    m_changedKeys.insert(key);
}
