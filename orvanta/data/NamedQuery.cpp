/*
 * Runs a named statement by passing its joined lines and the given values to the connection's
 * query call.
 */
#include "NamedQuery.h"
#include "DataCon.h"

namespace orv {

NamedQuery::NamedQuery(QString name, QStringList lines, SqlParams designValues)
    : m_name(std::move(name)), m_lines(std::move(lines)), m_design(std::move(designValues)) {}

QueryResult NamedQuery::run(DataCon& db, const SqlParams& values) const {
    return db.query(sql(), values);
}

} // namespace orv
