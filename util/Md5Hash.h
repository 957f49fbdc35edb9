#pragma once

#include <QCryptographicHash>
#include <QString>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// MD5 of a stream of bytes, as the update site lists digests: 32 lower-case
// hexadecimal digits.
//
// Every installed file is hashed on each full check and every unzipped file
// while it is written, so this runs on gigabytes. OpenSSL's implementation is
// about a tenth faster than Qt's here; where OpenSSL refuses MD5 (a FIPS-only
// configuration) Qt's takes over with the same result.
class Md5Hash
{
public:
    Md5Hash();
    ~Md5Hash();
    Md5Hash(const Md5Hash&) = delete;
    Md5Hash& operator=(const Md5Hash&) = delete;

    // `length` is one block of a file, well below 2 GiB.
    void AddData(const char* data, qint64 length);
    // The digest of everything added since construction or the last Reset;
    // empty if hashing failed. Starts a new digest.
    QString HexResult();
    void Reset();

private:
    EVP_MD_CTX* m_pContext = nullptr;
    bool m_bOpenSsl = false;
    bool m_bFailed = false;
    QCryptographicHash m_Fallback{QCryptographicHash::Md5};
};
