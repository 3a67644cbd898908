#pragma once

#include "registry/OfficeRegistry.h"

#include <QDateTime>
#include <QString>

namespace orv {

class Terminal;

// What a terminal told about itself.
struct TerminalState {
    QDateTime clock; // the terminal's clock (its own local time)
    int punches = 0; // punches in its log
    int users = 0;   // users enrolled
};

// "Test" of the terminal registry: connects to a terminal, reads its clock
// and its punch and user counts, and closes the connection. Changes nothing
// on the terminal (it is not even locked).
class TerminalProbe {
public:
    explicit TerminalProbe(Terminal& terminal) : m_terminal(terminal) {}

    // Throws UserError saying why the terminal could not be reached or read.
    TerminalState run(const TerminalAddress& where);

    // "Terminal of <office> (address:port, machine n): clock ..., n punches, n users."
    static QString describe(const TerminalAddress& where, const TerminalState& state);

private:
    Terminal& m_terminal;
};

} // namespace orv
