/*
 * Reads the command line for the CLI and holds its database connections. Options are written
 * either as "--name value" or as "--name=value"; positional lists the arguments that are neither
 * options nor their values. db() opens the connection on its first call and keeps it. payroll() is
 * opened through db() on first use.
 */
#include "CliContext.h"

#include "data/Errors.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace orv::cli {

CliContext::CliContext(QStringList arguments, QString settingsPath, QTextStream& out, QTextStream& err)
    : m_arguments(std::move(arguments)), m_settingsPath(std::move(settingsPath)), m_out(out), m_err(err),
      m_ini(m_settingsPath) {}

// The first match wins. Both "--office 3" and "--office=3" give "3". A trailing "--office" is an
// error. The word after "--name" is taken as its value even if it starts with "--".
std::optional<QString> CliContext::option(const QString& name) const {
    const QString flagName = QStringLiteral("--") + name;
    for (qsizetype i = 0; i < m_arguments.size(); ++i) {
        const QString& a = m_arguments.at(i);
        if (a == flagName) {
            if (i + 1 >= m_arguments.size())
                throw UserError(QStringLiteral("%1 needs a value.").arg(flagName));
            return m_arguments.at(i + 1);
        }
        if (a.startsWith(flagName + QLatin1Char('=')))
            return a.mid(flagName.size() + 1);
    }
    return std::nullopt;
}

// A missing option and an empty value such as "--office=" are both rejected.
QString CliContext::required(const QString& name) const {
    const auto v = option(name);
    if (!v || v->isEmpty())
        throw UserError(QStringLiteral("--%1 is required.").arg(name));
    return *v;
}

// Only the bare "--name" counts; "--name=x" does not set the flag.
bool CliContext::flag(const QString& name) const {
    return m_arguments.contains(QStringLiteral("--") + name);
}

// "12" gives 12. "12a", and a number too big for an int, both make toInt fail and are rejected.
int CliContext::integer(const QString& name) const {
    const QString text = required(name);
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw UserError(QStringLiteral("--%1 must be a whole number, not \"%2\".").arg(name, text));
    return value;
}

// For example, "add --office 3 ana" gives "add" and "ana". A word right after a bare flag such as
// "--force" is taken as its value and left out.
QStringList CliContext::positional() const {
    QStringList out;
    for (qsizetype i = 0; i < m_arguments.size(); ++i) {
        const QString& a = m_arguments.at(i);
        if (a.startsWith(QLatin1String("--"))) {
            if (!a.contains(QLatin1Char('=')) && i + 1 < m_arguments.size() &&
                !m_arguments.at(i + 1).startsWith(QLatin1String("--")))
                ++i; // its value
            continue;
        }
        out << a;
    }
    return out;
}

// Only the part before "=" is checked, so "--office=3" is checked as "office". Values written as a
// separate word are not checked.
void CliContext::allowOnly(const QStringList& names) const {
    for (const QString& a : m_arguments) {
        if (!a.startsWith(QLatin1String("--")))
            continue;
        const QString name = a.mid(2).section(QLatin1Char('='), 0, 0);
        if (!names.contains(name))
            throw UserError(QStringLiteral("Unknown option --%1.").arg(name));
    }
}

// A trailing carriage return from Windows-style line endings is removed. At end of input the
// result is an empty string.
QString CliContext::readLine() {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// m_db is set only after connect returns. If connect throws, the new object is dropped and the
// next call tries again. A missing settings file is reported before any attempt to connect.
DataCon& CliContext::db() {
    if (!m_db) {
        if (!m_ini.exists())
            throw SettingsError(QStringLiteral("The settings file %1 does not exist.").arg(m_settingsPath));
        auto db = std::make_unique<DataCon>(ConnectionSettings::fromIni(m_ini));
        db->setFatalHandler([](const QString& reason) {
            std::fprintf(stderr, "The connection to the database was lost twice: %s\n",
                         reason.toLocal8Bit().constData());
        });
        db->connect();
        m_db = std::move(db);
    }
    return *m_db;
}

// The payroll connection is opened through db(), so this may also open the main connection.
DataCon& CliContext::payroll() {
    if (!m_payroll)
        m_payroll = db().openPayroll();
    return *m_payroll;
}

} // namespace orv::cli
