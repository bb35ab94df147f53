/*
 * Keeps application settings in a QSettings store and reports whether a write really took. Changes
 * are synced at once, and SetValue reads the key back to compare. The typed getters go through
 * GetOrWriteDefault, which probes the store, looks the key up and writes the default when it is
 * missing, so reading a setting can change the store.
 */
#include "settings/Settings.h"

const char* const kSettingsOrganisation = "Velmorquasin";
const char* const kSettingsApplication = "Experimental";

Settings::Settings(const QString& organisation, const QString& application)
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation, application)
{
}

Settings::~Settings() = default;

bool Settings::TestAccess()
{
    sync();
    return isWritable() && status() == QSettings::NoError;
}

bool Settings::GetValue(const QString& key, QVariant& value)
{
    value = QSettings::value(key);
    // A key that holds a null value counts as missing.
    return !value.isNull();
}

bool Settings::SetValue(const QString& key, const QVariant& value)
{
    setValue(key, value);
    sync();
    const QVariant back = QSettings::value(key);
    // The native store on Linux keeps text: compare through the written type.
    if (back == value)
        return true;
    if (back.isNull())
        return false;
    // A list of one string comes back from the text store as a plain string, so it is wrapped in a
    // list again; other values are converted to the type that was written.
    QVariant converted = back;
    if (value.type() == QVariant::StringList && back.type() == QVariant::String)
        converted = QVariant(QStringList{back.toString()});
    else if (!converted.convert(value.userType()))
        return false;
    return converted == value;
}

void Settings::RemoveKey(const QString& key)
{
    remove(key);
    sync();
}

void Settings::Clear()
{
    clear();
    sync();
}

double Settings::GetDisplayScale()
{
    return GetDouble(QStringLiteral("DisplayScale"), 1.0);
}

void Settings::SetDisplayScale(double scale)
{
    if (TestAccess())
        SetValue(QStringLiteral("DisplayScale"), scale);
}

QVariant Settings::GetOrWriteDefault(const QString& key, const QVariant& defaultValue)
{
    // Without write access the stored value is not looked at and the caller gets the default.
    if (!TestAccess())
        return defaultValue;
    QVariant v;
    if (GetValue(key, v))
        return v;
    SetValue(key, defaultValue);
    return defaultValue;
}

int Settings::GetInt(const QString& key, int defaultValue)
{
    return GetOrWriteDefault(key, defaultValue).toInt();
}

double Settings::GetDouble(const QString& key, double defaultValue)
{
    return GetOrWriteDefault(key, defaultValue).toDouble();
}

QString Settings::GetString(const QString& key, const QString& defaultValue)
{
    return GetOrWriteDefault(key, defaultValue).toString();
}

double DisplayScale_Effective(double stored)
{
    // The negated comparison also catches NaN. 1.04 gives 1.0, 1.05 stays as it is and 3.0 becomes
    // 2.5.
    if (!(stored >= 1.05))
        return 1.0;
    return stored > 2.5 ? 2.5 : stored;
}
