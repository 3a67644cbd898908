/*
 * Moves a person's fingerprint and face templates between a connected terminal and the personnel
 * register, and turns each outcome into text for the user. connect opens the terminal and records
 * its machine number and fingerprint algorithm version. pull reads every finger and the face and
 * stores them in the register. push writes the user first and then the templates. pushAll runs
 * push for each person with the terminal disabled around the whole batch. A terminal fault of kind
 * Failed ends the work with a UserError, while other refusals are collected in the result.
 * m_facesUnsupported is reset by connect and set by the first face write rejected as unsupported,
 * so later people skip the face write.
 */
#include "TemplateTransfer.h"

#include "Terminal.h"
#include "data/DataCon.h"
#include "data/Errors.h"
#include "registry/PersonnelRegister.h"

namespace orv {

namespace {

// plural(1, "user", "users") gives "1 user"; 0 and 2 take the plural form.
QString plural(int n, const QString& one, const QString& many) {
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

// "the user, 2 of 2 fingerprints and the face": what went to the terminal.
QString writtenText(const PushResult& r) {
    // Fingers appear as a plain count when all stored ones were written, else as "1 of 2
    // fingerprints". The last part is joined with "and": "the user, 2 fingerprints and the face
    // template". A single part stands alone, and no parts give "nothing".
    QStringList parts;
    if (r.userWritten)
        parts << QStringLiteral("the user");
    if (r.fingersWritten > 0)
        parts << (r.fingersWritten == r.fingersStored
                      ? plural(r.fingersWritten, QStringLiteral("fingerprint"),
                               QStringLiteral("fingerprints"))
                      : QStringLiteral("%1 of %2 fingerprints").arg(r.fingersWritten).arg(r.fingersStored));
    if (r.faceWritten)
        parts << QStringLiteral("the face template");
    if (parts.isEmpty())
        return QStringLiteral("nothing");
    const QString last = parts.takeLast();
    return parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Terminal error texts become sentences: trimmed and given a full stop. Empty text stays empty.
QString sentence(QString text) {
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(u'.'))
        text += u'.';
    return text;
}

} // namespace

QString PullResult::message() const {
    QStringList lines{QStringLiteral("Done!")};
    // This line is added only when every finger and the face came back empty.
    if (templates.fingerCount() == 0 && !templates.hasFace())
        lines
            << QStringLiteral("The terminal holds no fingerprint or face template for bio ID %1.").arg(bioId);
    if (!faceNote.isEmpty())
        lines << faceNote;
    return lines.join(u'\n');
}

QString PushResult::message() const {
    // A complete push prints only "Done". Otherwise the written parts, the notes and each refusal
    // get one line apiece.
    if (complete())
        return QStringLiteral("Done");
    QStringList lines;
    lines << QStringLiteral("Written to the terminal: %1.").arg(writtenText(*this));
    if (!fingerNote.isEmpty())
        lines << fingerNote;
    if (!faceNote.isEmpty())
        lines << faceNote;
    for (const QString& r : refused)
        lines << QStringLiteral("Refused by the terminal: %1").arg(sentence(r));
    return lines.join(u'\n');
}

QString PushSummary::text() const {
    QStringList lines;
    // For example, "Written: 3 users, 5 fingerprints, 1 face of 3 people."
    lines << QStringLiteral("Written: %1, %2, %3 of %4.")
                 .arg(plural(users, QStringLiteral("user"), QStringLiteral("users")),
                      plural(fingerprints, QStringLiteral("fingerprint"), QStringLiteral("fingerprints")),
                      plural(faces, QStringLiteral("face"), QStringLiteral("faces")),
                      plural(people, QStringLiteral("person"), QStringLiteral("people")));
    if (facesUnsupported > 0)
        lines << QStringLiteral("Not written: %1, as this terminal has no face support.")
                     .arg(plural(facesUnsupported, QStringLiteral("face"), QStringLiteral("faces")));
    if (!problems.isEmpty()) {
        lines << QStringLiteral("Not written whole (%1):").arg(problems.size());
        for (const QString& p : problems)
            lines << QStringLiteral("  ") + p;
    }
    return lines.join(u'\n');
}

TemplateTransfer::TemplateTransfer(DataCon& db, Terminal& terminal) : m_db(db), m_terminal(terminal) {}

void TemplateTransfer::connect(const TerminalAddress& address) {
    // A new connection may reach another terminal, so the face-support finding is cleared. The
    // machine number is kept for later reads and locks.
    m_machineNumber = address.machineNumber;
    m_facesUnsupported = false;
    if (!m_terminal.Connect_Net(address.address, address.port))
        throw UserError(QStringLiteral("Unable to connect on %1 device.\n%2")
                            .arg(address.officeName, m_terminal.lastError()));
    m_fpVersion = readFpVersion(m_terminal, m_machineNumber);
}

std::optional<int> TemplateTransfer::readFpVersion(Terminal& terminal, int machineNumber) {
    QString text;
    // Only a positive whole number counts as a version; "0" or other text gives nullopt. Only a
    // Failed fault throws. Any other fault, such as an unknown option, gives nullopt.
    if (terminal.GetSysOption(machineNumber, QStringLiteral("~ZKFPVersion"), text)) {
        bool ok = false;
        const int version = text.trimmed().toInt(&ok);
        return ok && version > 0 ? std::optional<int>(version) : std::nullopt;
    }
    if (terminal.lastFault() == TerminalFault::Failed)
        throw UserError(QStringLiteral("The terminal's fingerprint algorithm version could not be read: %1")
                            .arg(terminal.lastError()));
    return std::nullopt;
}

PullResult TemplateTransfer::pull(int bioId) {
    // The register is checked before any terminal read, so an unknown bio ID costs no terminal
    // traffic. failed builds the error and the call sites throw it.
    PersonnelRegister reg(m_db);
    if (!reg.personWithBioId(bioId))
        throw UserError(
            QStringLiteral("No person with bio ID %1 is in the personnel register; nothing was read.")
                .arg(bioId));
    const QString enrol = QString::number(bioId);
    const auto failed = [&](const QString& what) {
        return UserError(QStringLiteral("The %1 of bio ID %2 could not be read from the terminal: %3\n"
                                        "Nothing was stored.")
                             .arg(what)
                             .arg(bioId)
                             .arg(m_terminal.lastError()));
    };
    PullResult out;
    out.bioId = bioId;
    PersonTemplates& t = out.templates;
    t.fpVersion = m_fpVersion;
    // A finger is either read, with its index set to n, or left default when the terminal reports
    // NoData. Any other fault throws before storeTemplates, which is what keeps a failed read from
    // storing anything.
    for (int n = 0; n < PersonTemplates::kFingers; ++n) {
        FingerTemplate f;
        if (m_terminal.GetUserTmpExStr(m_machineNumber, enrol, n, f.flag, f.data, f.length)) {
            f.index = n;
        } else if (m_terminal.lastFault() == TerminalFault::NoData) {
            f = FingerTemplate{}; // the terminal has none for this finger
        } else {
            throw failed(QStringLiteral("template of finger %1").arg(n));
        }
        t.fingers[static_cast<size_t>(n)] = f;
    }
    FaceTemplate face;
    if (m_terminal.GetUserFaceStr(m_machineNumber, enrol, face.index, face.data, face.length)) {
        t.face = face;
    } else if (m_terminal.lastFault() == TerminalFault::NoData) {
        t.face = FaceTemplate{};
    } else if (m_terminal.lastFault() == TerminalFault::Unsupported) {
        // With no face support, the face stays nullopt ("not read"). This differs from NoData,
        // which stores an empty FaceTemplate.
        t.face.reset();
        out.faceNote =
            QStringLiteral("This terminal has no face support: the stored face template was kept.");
    } else {
        throw failed(QStringLiteral("face template"));
    }
    out.rowsStored = reg.storeTemplates(bioId, t);
    // Zero rows stored means the bio ID's rows vanished between the check at the top and this
    // store.
    if (out.rowsStored == 0)
        throw UserError(QStringLiteral("The person with bio ID %1 is no longer in the personnel register; "
                                       "nothing was stored.")
                            .arg(bioId));
    return out;
}

void TemplateTransfer::lost(const PushResult& sofar, const QString& reason) const {
    // Never returns: the throw carries the person and what writtenText reports as already written.
    throw UserError(QStringLiteral("Writing %1 (bio ID %2) to the terminal stopped: %3\n"
                                   "Written before it stopped: %4.")
                        .arg(sofar.name, sofar.bioid, sentence(reason), writtenText(sofar)));
}

PushResult TemplateTransfer::push(const TerminalPerson& person) {
    PushResult r;
    r.bioid = person.bioid;
    r.name = person.name.listed();
    const PersonTemplates& t = person.templates;
    r.fingersStored = t.fingerCount();
    r.faceStored = t.hasFace();
    const std::optional<int> bioId = parseBioId(person.bioid);
    // A non-numeric bio ID is refused before any terminal call, and the result shows nothing
    // written.
    if (!bioId) {
        r.refused << QStringLiteral("the user: the bio ID \"%1\" is not a whole number").arg(person.bioid);
        return r;
    }
    const QString enrol = QString::number(*bioId);
    // Person writes go to machine number 1, as the terminal software always did.
    constexpr int machine = 1;
    // On success check sets *done. A Failed fault means the connection is gone, so lost throws.
    // Any other fault is recorded as a refusal, and writing continues.
    const auto check = [&](bool ok, const QString& what, bool* done) {
        if (ok) {
            *done = true;
            return;
        }
        if (m_terminal.lastFault() == TerminalFault::Failed)
            lost(r, m_terminal.lastError());
        r.refused << QStringLiteral("%1 (%2)").arg(what, m_terminal.lastError());
    };

    check(m_terminal.SSR_SetUserInfo(machine, enrol, person.displayName, person.password, person.privilege,
                                     person.enabled),
          QStringLiteral("the user"), &r.userWritten);
    if (!r.userWritten)
        return r; // templates belong to a user

    // The version test applies only when both versions are known. If either is unknown, the
    // fingers are written anyway. With stored version 10 and terminal version 9, no finger is
    // written and fingerNote explains why.
    if (r.fingersStored > 0 && t.fpVersion && m_fpVersion && *t.fpVersion != *m_fpVersion) {
        r.fingerNote =
            QStringLiteral("The fingerprints were not written: this terminal uses fingerprint algorithm "
                           "version %1 and the stored templates are of version %2, which it cannot "
                           "match. Enrol the fingers on this terminal instead.")
                .arg(*m_fpVersion)
                .arg(*t.fpVersion);
    } else {
        // Only stored fingers are written. Each finger is counted on its own, which lets the
        // message say "1 of 2 fingerprints".
        for (int n = 0; n < PersonTemplates::kFingers; ++n) {
            const FingerTemplate& f = t.fingers[static_cast<size_t>(n)];
            if (!f.stored())
                continue;
            bool written = false;
            check(m_terminal.SetUserTmpExStr(machine, enrol, n, f.flag, f.data),
                  QStringLiteral("the template of finger %1").arg(n), &written);
            r.fingersWritten += written ? 1 : 0;
        }
    }

    if (r.faceStored) {
        const FaceTemplate& face = *t.face;
        // After the first unsupported answer, later faces are skipped without a terminal call. The
        // final branch passes false to check, which either throws on Failed or records a refusal.
        if (m_facesUnsupported) {
            r.faceNote =
                QStringLiteral("The face template was not written: this terminal has no face support.");
        } else if (m_terminal.SetUserFaceStr(machine, enrol, face.index, face.data, face.length)) {
            r.faceWritten = true;
        } else if (m_terminal.lastFault() == TerminalFault::Unsupported) {
            m_facesUnsupported = true;
            r.faceNote =
                QStringLiteral("The face template was not written: this terminal has no face support.");
        } else {
            bool unused = false;
            check(false, QStringLiteral("the face template"), &unused);
        }
    }
    return r;
}

PushSummary TemplateTransfer::pushAll(const std::vector<TerminalPerson>& people,
                                      const std::function<void(int, int, const QString&)>& progress) {
    PushSummary s;
    const int total = static_cast<int>(people.size());
    // One lock for the whole batch instead of one per write; nobody punches
    // meanwhile, and the terminal is unlocked again also after a failure.
    const bool locked = m_terminal.EnableDevice(m_machineNumber, false);
    if (!locked && m_terminal.lastFault() == TerminalFault::Failed)
        throw UserError(QStringLiteral("The terminal could not be locked for the writes: %1")
                            .arg(m_terminal.lastError()));
    try {
        for (const TerminalPerson& p : people) {
            // progress gets the number of people finished so far, so the first call says 0 of
            // total; a final call with an empty name follows the loop.
            if (progress)
                progress(s.people, total, p.name.listed());
            const PushResult r = push(p);
            ++s.people;
            s.users += r.userWritten ? 1 : 0;
            s.fingerprints += r.fingersWritten;
            s.faces += r.faceWritten ? 1 : 0;
            // A person whose only shortfall is the terminal's missing face support is counted in
            // facesUnsupported, not listed among the problems.
            const bool onlyFace =
                !r.faceNote.isEmpty() && r.userWritten && r.refused.isEmpty() && r.fingerNote.isEmpty();
            if (!r.faceNote.isEmpty())
                ++s.facesUnsupported;
            if (!r.complete() && !onlyFace) {
                QStringList why;
                if (!r.fingerNote.isEmpty())
                    why << r.fingerNote;
                for (const QString& x : r.refused)
                    why << QStringLiteral("Refused: %1").arg(sentence(x));
                s.problems << QStringLiteral("%1 (bio ID %2): written %3. %4")
                                  .arg(r.name, r.bioid, writtenText(r), why.join(u' '));
            }
        }
    } catch (const UserError& e) {
        // The terminal is re-enabled before rethrowing. s.people excludes the person whose write
        // stopped, so a stop on the 3rd of 5 reads "2 of 5 people".
        if (locked)
            m_terminal.EnableDevice(m_machineNumber, true);
        throw UserError(QStringLiteral("%1\n%2 of %3 people were written before it stopped.")
                            .arg(e.text())
                            .arg(s.people)
                            .arg(total));
    }
    if (progress)
        progress(s.people, total, QString());
    // Every person was processed at this point, so an unlock failure is reported separately from
    // the writes.
    if (locked && !m_terminal.EnableDevice(m_machineNumber, true))
        throw UserError(QStringLiteral("Everyone was written, but the terminal could not be unlocked: %1")
                            .arg(m_terminal.lastError()));
    return s;
}

} // namespace orv
