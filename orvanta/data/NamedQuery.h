#pragma once

#include "QueryResult.h"
#include "SqlParams.h"

#include <QStringList>

namespace orv {

class DataCon;

// A statement held from design time under a name, with named parameters
// (:value, :dates, ...). The logic class of the screen that shows its rows
// owns it; the start-up warm-up opens every one once with its design values,
// so the first screens come up quickly.
class NamedQuery {
public:
    NamedQuery(QString name, QStringList lines, SqlParams designValues = {});

    const QString& name() const { return m_name; }
    // The lines joined with line breaks, as sent.
    QString sql() const { return m_lines.join(QLatin1Char('\n')); }
    const SqlParams& designValues() const { return m_design; }

    // Runs the statement with the given values; a parameter left unbound is NULL.
    QueryResult run(DataCon& db, const SqlParams& values) const;
    // Runs it with its design values.
    QueryResult open(DataCon& db) const { return run(db, m_design); }

private:
    QString m_name;
    QStringList m_lines;
    SqlParams m_design;
};

} // namespace orv
