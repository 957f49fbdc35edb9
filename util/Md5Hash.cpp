/*
 * Wraps an OpenSSL digest context. Reset decides for each digest whether OpenSSL will do MD5, and
 * otherwise data goes to Qt's hash. A failed OpenSSL update sets `m_bFailed`, which lasts until
 * the next Reset and makes the result empty.
 */
#include "Md5Hash.h"

#include <QByteArray>

#include <openssl/evp.h>

Md5Hash::Md5Hash()
    : m_pContext(EVP_MD_CTX_new())
{
    Reset();
}

Md5Hash::~Md5Hash()
{
    EVP_MD_CTX_free(m_pContext);
}

void Md5Hash::Reset()
{
    // A null context from construction, or a refused initialisation, hands this digest to Qt's
    // hash.
    m_bOpenSsl = m_pContext && EVP_DigestInit_ex(m_pContext, EVP_md5(), nullptr) == 1;
    m_bFailed = false;
    m_Fallback.reset();
}

void Md5Hash::AddData(const char* data, qint64 length)
{
    if (length <= 0 || m_bFailed)
        return;
    if (!m_bOpenSsl) {
        m_Fallback.addData(data, static_cast<int>(length));
        return;
    }
    if (EVP_DigestUpdate(m_pContext, data, static_cast<size_t>(length)) != 1)
        m_bFailed = true;
}

QString Md5Hash::HexResult()
{
    QByteArray digest;
    if (m_bFailed) {
        // An empty digest matches no listed one: the file counts as changed.
    } else if (m_bOpenSsl) {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(m_pContext, bytes, &size) == 1)
            digest = QByteArray(reinterpret_cast<const char*>(bytes), static_cast<int>(size));
    } else {
        digest = m_Fallback.result();
    }
    // Resetting after the result leaves the object ready for the next file with the same engine
    // test rerun.
    Reset();
    return QString::fromLatin1(digest.toHex());
}
