/*
 * Backs the import dialog's person search: one shared named query over bioemp_profile, and search,
 * which runs it and pairs each row's profile id with its name.
 */
#include "BioImport.h"

namespace orv {

const NamedQuery& BioImport::EmpImpList() {
    static const NamedQuery query(
        QStringLiteral("EmpImpList"),
        {QStringLiteral(
            "SELECT bioemp_profileid,lname,fname,mname,suffixs from bioemp_profile WHERE lname ilike "
            ":value or fname ilike :value")});
    return query;
}

BioImport::Found BioImport::search(const QString& typed) {
    Found out;
    // The appended % makes a prefix pattern: typing "San" binds "San%".
    out.rows = EmpImpList().run(m_db, SqlParams().bind(QStringLiteral("value"), typed + QLatin1Char('%')));
    out.people.reserve(static_cast<size_t>(out.rows.rowCount()));
    for (int i = 0; i < out.rows.rowCount(); ++i)
        out.people.push_back({out.rows.toLongLong(i, "bioemp_profileid"), PersonName::from(out.rows, i)});
    return out;
}

} // namespace orv
