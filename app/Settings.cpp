/*
 * Keeps typed settings in a per-user native store that is created and deleted with the object. The
 * typed getters first test the store, then read the key, and write the default back when the key
 * is missing, so the store fills itself as settings are asked for. An unusable store yields the
 * default without a write.
 */
#include "app/Settings.h"

const char* const kSettingsOrganisation = "Velmorquasin";
const char* const kSettingsApplication = "Experimental";

Settings::Settings(const QString& organisation, const QString& application)
    : QSettings(),
      store(new QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation, application))
{
}

Settings::~Settings()
{
    delete store;
}

// sync() comes first because it is what brings read or write errors into status().
bool Settings::TestAccess()
{
    store->sync();
    return store->isWritable() && store->status() == QSettings::NoError;
}

bool Settings::GetValue(const QString& key, QVariant& value)
{
    value = store->value(key, QVariant());
    return !value.isNull();
}

// Writes, then reads back, so true means that the store really holds the value.
bool Settings::SetValue(const QString& key, const QVariant& value)
{
    store->setValue(key, value);
    store->sync();
    const QVariant back = store->value(key, QVariant());
    // The native store on Linux keeps text: compare through the written type.
    if (back == value)
        return true;
    if (back.isNull())
        return false;
    QVariant converted = back;
    // A list of one text can come back as a plain string: {"a"} returns as "a" and is wrapped
    // again before comparing.
    if (value.type() == QVariant::StringList && back.type() == QVariant::String)
        converted = QVariant(QStringList{back.toString()});
    else if (!converted.convert(value.userType()))
        return false;
    return converted == value;
}

void Settings::RemoveKey(const QString& key)
{
    store->remove(key);
    store->sync();
}

void Settings::Clear()
{
    store->clear();
    store->sync();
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

int Settings::GetInt(const QString& key, int defaultValue)
{
    if (!TestAccess())
        return defaultValue;
    QVariant v;
    if (GetValue(key, v))
        return v.toInt();
    // Reached when the key is missing; the next read finds the default stored.
    SetValue(key, defaultValue);
    return defaultValue;
}

double Settings::GetDouble(const QString& key, double defaultValue)
{
    if (!TestAccess())
        return defaultValue;
    QVariant v;
    if (GetValue(key, v))
        return v.toDouble();
    SetValue(key, defaultValue);
    return defaultValue;
}

QString Settings::GetString(const QString& key, const QString& defaultValue)
{
    if (!TestAccess())
        return defaultValue;
    QVariant v;
    if (GetValue(key, v))
        return v.toString();
    SetValue(key, defaultValue);
    return defaultValue;
}

double DisplayScale_Effective(double stored)
{
    // Written as a negation so that NaN also gives 1.0. 1.02 gives 1.0, and 3 is cut to 2.5.
    if (!(stored >= 1.05))
        return 1.0;
    return stored > 2.5 ? 2.5 : stored;
}
