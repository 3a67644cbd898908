#pragma once

#include "PersonName.h"

#include <QString>

#include <array>
#include <optional>

namespace orv {

// The template of one finger slot as the register keeps it (findexN, flagN,
// fdataN, flngthN). Template texts are the terminals' string form (base64 of
// the template bytes); length is the number of template bytes.
struct FingerTemplate {
    int index = 0; // N when finger N had a template at the last read-back, else 0
    int flag = 0;
    QString data; // empty when the finger has none
    int length = 0;

    bool stored() const { return !data.isEmpty(); }
};

// The face template (fcindex, fcdata, fclngth).
struct FaceTemplate {
    int index = 12;
    QString data; // empty when there is none
    int length = 0;

    bool stored() const { return !data.isEmpty(); }
};

// Everything a terminal keeps of a person's biometrics, as read back from a
// terminal or stored in the register.
struct PersonTemplates {
    static constexpr int kFingers = 10;
    std::array<FingerTemplate, kFingers> fingers;
    // nullopt: the terminal read from has no face support, so nothing is
    // known about the face (the register keeps what it holds).
    std::optional<FaceTemplate> face = FaceTemplate{};
    // The fingerprint algorithm version (terminal option ~ZKFPVersion) of the
    // terminal the fingerprints come from; nullopt when it is not known.
    std::optional<int> fpVersion;

    int fingerCount() const {
        int n = 0;
        for (const FingerTemplate& f : fingers)
            n += f.stored() ? 1 : 0;
        return n;
    }
    bool hasFace() const { return face && face->stored(); }
};

// A person of the register as a terminal gets them: the user record and the
// templates of one register row.
struct TerminalPerson {
    qint64 profileid = 0; // bioemp_profileid
    QString bioid;        // as stored; written to a terminal only when it is a whole number
    QString displayName;  // namess: the name on the terminal
    QString password;     // pass
    int privilege = 0;
    bool enabled = true; // usrbool -1
    PersonName name;
    int officeid = 0;
    QString status; // emp_type
    PersonTemplates templates;
};

} // namespace orv
