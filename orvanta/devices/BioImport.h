#pragma once

#include "data/NamedQuery.h"
#include "data/QueryResult.h"
#include "registry/PersonName.h"

#include <QString>

#include <vector>

namespace orv {

class DataCon;

// One person of the import dialog's search.
struct ImportCandidate {
    qint64 profileid = 0; // bioemp_profileid
    PersonName name;
};

// The logic of the import dialog (TImportBio_forms): finds a person of the
// personnel register to write, with the stored templates, into the terminal
// of another office. The write itself is TemplateTransfer::push.
class BioImport {
public:
    explicit BioImport(DataCon& db) : m_db(db) {}

    // The dialog's list: register rows whose last or first name matches
    // :value (a pattern).
    static const NamedQuery& EmpImpList();

    struct Found {
        QueryResult rows; // for the grid
        std::vector<ImportCandidate> people;
    };
    // The register rows whose last or first name starts with the typed text
    // (letter case ignored).
    Found search(const QString& typed);

    // The picked person as the search box shows it: "LAST, FIRST M. JR".
    static QString pickLabel(const PersonName& name) { return name.listed(); }

private:
    DataCon& m_db;
};

} // namespace orv
