/*
 * Builds the database connection settings from section [Sql_config] of the settings file and turns
 * them into a libpq connection string. Server, password and database are each deciphered with
 * their own key number, read from another key of the same section. A missing file, a key number
 * that is not a whole number, or a bad port stops with SettingsError naming the key. Port and
 * PayrollDatabase are optional; when absent, the defaults from the header stay.
 */
#include "ConnectionSettings.h"
#include "Errors.h"

#include "Cipher.h"
#include "IniFile.h"

namespace orv {

namespace {

const QString Section = QStringLiteral("Sql_config");

// Reads the key number for one value. The message says "missing" when the key is empty and quotes
// the text otherwise.
std::uint16_t seedOf(const IniFile& ini, const QString& key, const QString& what) {
    const QString text = ini.readString(Section, key);
    const auto seed = parseSeed(text);
    if (!seed)
        throw SettingsError(
            QStringLiteral("The settings file %1 has no valid key number for the %2: [%3] \"%4\" must be a "
                           "whole number, but it is %5. Please contact your System Administrator.")
                .arg(ini.path(), what, Section, key,
                     text.isEmpty() ? QStringLiteral("missing") : QStringLiteral("\"%1\"").arg(text)));
    return *seed;
}

// The enciphered value is read as raw bytes and treated as Latin-1 text before DecryptStr uses the
// key number.
QString deciphered(const IniFile& ini, const QString& seedKey, const QString& valueKey, const QString& what) {
    const std::uint16_t seed = seedOf(ini, seedKey, what);
    return DecryptStr(QString::fromLatin1(ini.readBytes(Section, valueKey)), seed);
}

// Wraps a value in single quotes and puts a backslash before each quote or backslash, as libpq
// requires. For example, O'Brien becomes 'O\'Brien'. Quoting lets values with spaces pass.
std::string quoted(const QString& value) {
    std::string out = "'";
    for (const char c : value.toStdString()) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

} // namespace

ConnectionSettings ConnectionSettings::fromIni(const IniFile& ini) {
    if (!ini.exists())
        throw SettingsError(QStringLiteral("The settings file %1 does not exist. Please contact your System "
                                           "Administrator.")
                                .arg(ini.path()));
    ConnectionSettings s;
    // Each value is paired with its own key number; the last argument only names the value in
    // error messages.
    s.password = deciphered(ini, QStringLiteral("1"), QStringLiteral("Password"), QStringLiteral("password"));
    s.server = deciphered(ini, QStringLiteral("2"), QStringLiteral("Server"), QStringLiteral("server"));
    s.database = deciphered(ini, QStringLiteral("3"), QStringLiteral("Database"), QStringLiteral("database"));
    const QString port = ini.readString(Section, QStringLiteral("Port")).trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        s.port = port.toInt(&ok);
        // Text that is not an integer, 0, or anything above 65535 is rejected. An empty Port keeps
        // the default.
        if (!ok || s.port <= 0 || s.port > 65535)
            throw SettingsError(
                QStringLiteral("The settings file %1 has an invalid port: [%2] \"Port\" is \"%3\". "
                               "Please contact your System Administrator.")
                    .arg(ini.path(), Section, port));
    }
    // A blank PayrollDatabase leaves the default name in place rather than storing an empty one.
    const QString payroll = ini.readString(Section, QStringLiteral("PayrollDatabase")).trimmed();
    if (!payroll.isEmpty())
        s.payrollDatabase = payroll;
    return s;
}

ConnectionSettings ConnectionSettings::withDatabase(const QString& name) const {
    ConnectionSettings s = *this;
    s.database = name;
    return s;
}

// Every value except the two numbers and the encoding is quoted, so a password with spaces or
// quotes cannot split the string.
std::string ConnectionSettings::conninfo() const {
    return "host=" + quoted(server) + " port=" + std::to_string(port) + " dbname=" + quoted(database) +
           " user=" + quoted(user) + " password=" + quoted(password) +
           " application_name=" + quoted(applicationName) +
           " connect_timeout=" + std::to_string(connectTimeoutSeconds) + " client_encoding='UTF8'";
}

// database, server and port fill %1, %2 and %3 in that order.
QString ConnectionSettings::describe() const {
    return QStringLiteral("%1 on %2:%3").arg(database, server).arg(port);
}

} // namespace orv
