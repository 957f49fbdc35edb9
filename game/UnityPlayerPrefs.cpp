#include "UnityPlayerPrefs.h"

#include "app/log/QsLog.h"
#include "util/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <plist/plist.h>

#include <locale.h>

#include <cstdlib>
#include <limits>
#include <memory>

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

// Parses a binary or XML property list; null when the bytes are neither.
PlistPtr ParsePropertyList(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<int32_t>::max())
        return PlistPtr();
    const CLocaleScope cLocale;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    return PlistPtr(root);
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
// `path` with it. The new content goes to a temporary file beside the old
// one and is renamed over it only when completely written, so a crash or a
// full disk leaves the previous preferences intact.
bool WriteMyPropertyListToFile(plist_t list, const QString& path)
{
    char* buffer = nullptr;
    uint32_t length = 0;
    plist_to_bin(list, &buffer, &length);
    if (!buffer || length == 0) {
        std::free(buffer);
        MessageBoxes::Show({QStringLiteral("CFPropertyListWrite"),
                            QStringLiteral("The preferences could not be encoded as a binary property list."),
                            QStringLiteral("OK"), QString(), MessageBoxes::Critical});
        return false;
    }
    const QByteArray bytes(buffer, static_cast<int>(length));
    std::free(buffer);

    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QLOG_WARN() << "Cannot write the player preferences" << path << ":" << file.errorString();
        return false;
    }
    // commit() does not notice when flushing its buffer fails (a full disk, a
    // file-size limit) and would rename a truncated file into place; flush
    // first and discard the temporary file when anything is missing.
    if (file.write(bytes) != bytes.size() || !file.flush())
        file.cancelWriting();
    if (!file.commit()) {
        QLOG_WARN() << "Writing the player preferences" << path << "failed:" << file.errorString();
        return false;
    }
    return true;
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

bool UnityPlayerPrefs::Load()
{
    const QString path = FilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_lastModified = QFileInfo(path).lastModified();
    const QByteArray bytes = file.readAll();
    file.close();

    const PlistPtr root = ParsePropertyList(bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        QLOG_WARN() << "The player preferences" << path << "are not a property-list dictionary";
        return false;
    }

    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root.get(), &it);
    for (;;) {
        char* rawKey = nullptr;
        plist_t node = nullptr;
        plist_dict_next_item(root.get(), it, &rawKey, &node);
        if (!node) {
            std::free(rawKey);
            break;
        }
        const QString key = TakeUtf8(rawKey);
        switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            m_values.insert(key, TakeUtf8(text));
            break;
        }
        case PLIST_UINT:
        case PLIST_REAL:
            m_values.insert(key, NumberValue(node));
            break;
        default:
            break; // booleans, data, dates, arrays, dictionaries stay in the file only
        }
    }
    std::free(it);
    return true;
}

bool UnityPlayerPrefs::Save()
{
    const QString path = FilePath();
    PlistPtr root;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        root = ParsePropertyList(file.readAll());
        file.close();
        if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
            QLOG_WARN() << "The player preferences" << path
                        << "are not a property-list dictionary; not saving";
            return false;
        }
    } else {
        root.reset(plist_new_dict());
    }

    for (const QString& key : qAsConst(m_changedKeys)) {
        const auto value = m_values.constFind(key);
        if (value == m_values.constEnd())
            continue;
        if (plist_t node = EncodeValue(*value))
            plist_dict_set_item(root.get(), key.toUtf8().constData(), node);
    }
    return WriteMyPropertyListToFile(root.get(), path);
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
