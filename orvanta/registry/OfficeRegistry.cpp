#include "OfficeRegistry.h"

#include "data/DataCon.h"
#include "data/Errors.h"

namespace orv {

namespace {

const QString OfficeColumns = QStringLiteral(
    "officeid, off_name, off_short, off_address, off_contact, off_barangay, off_citymun, off_province, "
    "off_zipcode");

// Whole-text equality without letter case; no pattern characters.
const QString AnswersTo = QStringLiteral(
    "(lower(btrim(off_name)) = lower(btrim($1)) OR lower(btrim(off_short)) = lower(btrim($1)))");

const QString TerminalColumns =
    QStringLiteral("SELECT offices.officeid, off_name, zkteco_ipadd, zkteco_port, zkteco_devicenum "
                   "FROM zkteco_devices INNER JOIN offices ON zkteco_devices.officeid = offices.officeid");

std::vector<Office> officesFrom(const QueryResult& r) {
    std::vector<Office> out;
    out.reserve(static_cast<size_t>(r.rowCount()));
    for (int i = 0; i < r.rowCount(); ++i)
        out.push_back({r.toInt(i, "officeid"), r.text(i, "off_name"), r.text(i, "off_short"),
                       r.text(i, "off_address"), r.text(i, "off_contact"), r.text(i, "off_barangay"),
                       r.text(i, "off_citymun"), r.text(i, "off_province"), r.text(i, "off_zipcode")});
    return out;
}

std::vector<TerminalAddress> terminalsFrom(const QueryResult& r) {
    std::vector<TerminalAddress> out;
    out.reserve(static_cast<size_t>(r.rowCount()));
    for (int i = 0; i < r.rowCount(); ++i) {
        TerminalAddress a;
        a.officeid = r.toInt(i, "officeid");
        a.officeName = r.text(i, "off_name");
        a.address = r.text(i, "zkteco_ipadd").trimmed();
        a.port = r.isNull(i, "zkteco_port") ? 4370 : r.toInt(i, "zkteco_port");
        a.machineNumber = r.isNull(i, "zkteco_devicenum") ? 1 : r.toInt(i, "zkteco_devicenum");
        out.push_back(a);
    }
    return out;
}

QString described(const Office& o) {
    return o.shortName.trimmed().isEmpty() ? o.name : QStringLiteral("%1 (%2)").arg(o.name, o.shortName);
}

} // namespace

std::optional<Office> OfficeRegistry::lookup(const QString& name) {
    const std::vector<Office> found = officesFrom(m_db.query(
        QStringLiteral("SELECT %1 FROM offices WHERE %2 ORDER BY officeid").arg(OfficeColumns, AnswersTo),
        SqlParams().add(name)));
    if (found.empty())
        return std::nullopt;
    if (found.size() > 1) {
        QStringList names;
        for (const Office& o : found)
            names << described(o);
        throw UserError(QStringLiteral("More than one office answers to \"%1\": %2. Give the office's full "
                                       "name.")
                            .arg(name.trimmed(), names.join(QStringLiteral(" and "))));
    }
    return found.front();
}

Office OfficeRegistry::find(const QString& name) {
    if (auto office = lookup(name))
        return *office;
    QStringList names;
    for (const Office& o : offices())
        names << o.name;
    throw UserError(QStringLiteral("There is no office named \"%1\". The offices are: %2.")
                        .arg(name.trimmed(),
                             names.isEmpty() ? QStringLiteral("(none)") : names.join(QStringLiteral(", "))));
}

std::optional<Office> OfficeRegistry::byId(int officeid) {
    const std::vector<Office> found = officesFrom(
        m_db.query(QStringLiteral("SELECT %1 FROM offices WHERE officeid = $1").arg(OfficeColumns),
                   SqlParams().add(officeid)));
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::vector<Office> OfficeRegistry::offices() {
    return officesFrom(
        m_db.query(QStringLiteral("SELECT %1 FROM offices ORDER BY off_name, officeid").arg(OfficeColumns)));
}

std::vector<TerminalAddress> OfficeRegistry::terminals() {
    return terminalsFrom(
        m_db.query(TerminalColumns + QStringLiteral(" ORDER BY off_name, offices.officeid")));
}

std::vector<TerminalAddress> OfficeRegistry::terminalsOf(int officeid) {
    return terminalsFrom(m_db.query(TerminalColumns + QStringLiteral(" WHERE offices.officeid = $1"),
                                    SqlParams().add(officeid)));
}

QStringList OfficeRegistry::terminalOfficeNames() {
    QStringList names;
    for (const TerminalAddress& t : terminals())
        names << t.officeName;
    return names;
}

std::optional<TerminalAddress> OfficeRegistry::terminalOf(const QString& name) {
    const Office office = find(name);
    const std::vector<TerminalAddress> rows = terminalsOf(office.officeid);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

const NamedQuery& OfficeRegistry::officeList() {
    static const NamedQuery query(
        QStringLiteral("officeList"),
        {QStringLiteral("SELECT officeid, off_name, off_short, off_address, off_contact, off_barangay, "
                        "off_citymun, off_province, off_zipcode "),
         QStringLiteral("FROM offices WHERE off_name ilike :value or off_short ilike :value")},
        SqlParams().bind(QStringLiteral("value"), QStringLiteral("%")));
    return query;
}

} // namespace orv
