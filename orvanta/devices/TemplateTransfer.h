#pragma once

#include "registry/OfficeRegistry.h"
#include "registry/PersonTemplates.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace orv {

class DataCon;
class Terminal;

// What reading a person back from a terminal stored.
struct PullResult {
    int bioId = 0;
    PersonTemplates templates;
    int rowsStored = 0;
    // Set when the terminal has no face support: the stored face was kept.
    QString faceNote;

    // "Done!", and what is worth knowing beyond it.
    QString message() const;
};

// What writing one person to a terminal did. Complete only when the user and
// every stored template were accepted.
struct PushResult {
    QString bioid;
    QString name; // as listed
    bool userWritten = false;
    int fingersStored = 0; // templates in the register
    int fingersWritten = 0;
    bool faceStored = false;
    bool faceWritten = false;
    QStringList refused; // what the terminal refused, each with its reason
    QString fingerNote;  // why the fingerprints were not written (another algorithm version)
    QString faceNote;    // why the face was not written (no face support)

    bool complete() const {
        return userWritten && refused.isEmpty() && fingerNote.isEmpty() && faceNote.isEmpty();
    }
    // "Done" when complete; otherwise what was written and what was not, and why.
    QString message() const;
};

// What writing many people did.
struct PushSummary {
    int people = 0;
    int users = 0;
    int fingerprints = 0;
    int faces = 0;
    int facesUnsupported = 0; // faces not written: the terminal has no face support
    QStringList problems;     // one line per person not written whole, with why
    // Everyone written whole (faces a terminal cannot hold aside).
    bool complete() const { return problems.isEmpty(); }
    QString text() const;
};

// Copies people's fingerprint and face templates between terminals and the
// personnel register: the read-back of the personnel frame and of
// `orvanta-cli personnel pull`, and the person writes of "Trans", the import
// dialog and `orvanta-cli personnel push`.
//
// A read that fails stores nothing: only a finger that the terminal reports
// as empty is stored as empty. Every write is checked. Fingerprints are
// written only to a terminal of the fingerprint algorithm version they were
// read with (when both versions are known).
class TemplateTransfer {
public:
    TemplateTransfer(DataCon& db, Terminal& terminal);

    // Connects to the terminal and reads its fingerprint algorithm version.
    // Throws UserError "Unable to connect on <office> device." with the reason.
    void connect(const TerminalAddress& address);
    // The version read by connect() (or given by a caller that connected
    // itself); nullopt when the terminal does not say.
    std::optional<int> fpVersion() const { return m_fpVersion; }
    void setFpVersion(std::optional<int> version) { m_fpVersion = version; }
    // Reads the version on an open connection. Throws UserError when the
    // connection fails; a terminal that does not know the option gives nullopt.
    static std::optional<int> readFpVersion(Terminal& terminal, int machineNumber);

    // Reads the person of this bio ID back from the connected terminal
    // (fingers 0 to 9, the face) and stores it in every register row of the
    // bio ID. Throws UserError, storing nothing, when no row has the bio ID
    // or a read fails.
    PullResult pull(int bioId);

    // Writes the person (user, stored fingerprints, stored face) to the
    // connected terminal. Throws UserError when the connection fails on the
    // way, saying what was written before.
    PushResult push(const TerminalPerson& person);

    // Writes everyone with the terminal locked once; progress(done, total,
    // name) before each. Stops (throws UserError) when the connection fails,
    // saying how far it got.
    PushSummary pushAll(const std::vector<TerminalPerson>& people,
                        const std::function<void(int done, int total, const QString& name)>& progress = {});

private:
    [[noreturn]] void lost(const PushResult& sofar, const QString& reason) const;

    DataCon& m_db;
    Terminal& m_terminal;
    int m_machineNumber = 1;
    std::optional<int> m_fpVersion;
    bool m_facesUnsupported = false; // learnt from the first face write
};

} // namespace orv
