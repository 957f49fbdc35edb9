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
    // file lacks are kept.
    bool Load();
    // Merges the changed keys into the file (binary property list) and
    // replaces it atomically. False when nothing was written: the file exists
    // but is not a dictionary, it could not be serialised, or the write failed.
    bool Save();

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
