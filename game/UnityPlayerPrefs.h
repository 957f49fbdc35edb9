#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

// The game engine's per-user preference store: an Apple property list whose
// root is a dictionary from key strings to values, kept at
// ~/Library/Preferences/unity.<company>.<product>.plist.
//
// Load() reads strings and numbers into memory (numbers as double); other
// kinds are left alone. Setters only mark keys; Save() merges exactly those
// keys into the file as it is on disk at that moment, so everything the game
// wrote (including kinds this class does not understand) survives.
class UnityPlayerPrefs
{
public:
    UnityPlayerPrefs(QString company, QString product);

    // The preference file's full path; the home folder is read at each call.
    QString FilePath() const;

    // True when the file held a dictionary. Keys already in memory that the
    // file lacks are kept. A file that is too large, nested too deep or holds
    // text libplist cannot take is treated as unreadable.
    bool Load();
    // Merges the changed keys into the file (binary property list) and
    // replaces it atomically. False when nothing was written: the file exists
    // but cannot be read or is not a dictionary, it could not be serialised,
    // the encoded bytes do not read back as the values meant, or the write
    // failed. Only a missing file is started afresh.
    bool Save();

    // Reads the string and number entries of the property list `bytes` into
    // `values`, as Load does with the file's content. False, with `error`
    // set, when the bytes are not a usable dictionary; never ends the process
    // whatever the bytes hold.
    static bool ParseValues(const QByteArray& bytes, QHash<QString, QVariant>& values, QString& error);

    bool KeyExists(const QString& key) const;
    int GetInt(const QString& key) const;
    float GetFloat(const QString& key) const;
    QString GetString(const QString& key) const;

    void SetInt(const QString& key, int value);
    void SetFloat(const QString& key, float value);
    void SetString(const QString& key, const QString& value);
    void SetBinary(const QString& key, const QByteArray& value);

    // The file's modification time when Load() last opened it; invalid before.
    QDateTime LastModified() const { return m_lastModified; }

private:
    void Set(const QString& key, const QVariant& value);

    QString m_sCompany;
    QString m_sProduct;
    QHash<QString, QVariant> m_values;
    QSet<QString> m_changedKeys;
    QDateTime m_lastModified;
};
