#pragma once
#include <QSettings>
#include <QString>
#include <QVariant>

class QLabel;

// The application's settings store. Every write is flushed at once and read
// back, so several objects open on the store always see each other's values.
// The object is the store itself: QSettings' own calls reach the same keys.
class Settings : public QSettings
{
    Q_OBJECT
public:
    Settings(const QString& organisation, const QString& application);
    ~Settings() override;

    // True when the store can be written and synced without error.
    bool TestAccess();
    // True when the key exists with a value; the value is put into `value`.
    bool GetValue(const QString& key, QVariant& value);
    // Writes, syncs and reads back; true when the value read back matches.
    bool SetValue(const QString& key, const QVariant& value);
    void RemoveKey(const QString& key);
    void Clear();

    double GetDisplayScale();
    void SetDisplayScale(double scale);

    // Read with default: the default is written when the key is missing.
    int GetInt(const QString& key, int defaultValue);
    double GetDouble(const QString& key, double defaultValue);
    QString GetString(const QString& key, const QString& defaultValue);

private:
    // The stored value of `key`, or `defaultValue` written there when missing.
    QVariant GetOrWriteDefault(const QString& key, const QVariant& defaultValue);
};

// The organisation and application names every caller uses.
extern const char* const kSettingsOrganisation;
extern const char* const kSettingsApplication;

// The display scale actually used at start: 1.0 below 1.05, at most 2.5.
double DisplayScale_Effective(double stored);
