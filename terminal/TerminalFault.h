#pragma once

namespace orv {

// What the last false answer of a terminal meant, for callers that must tell
// "the terminal has none" apart from a failure: a template read that failed
// must never be taken for a finger without a template.
enum class TerminalFault {
    None,        // the last operation succeeded
    NoData,      // the terminal has no such record (a finger without a template, a
                 // user without a face, an option it does not know)
    Unsupported, // the terminal does not serve the operation (face templates on most terminals)
    Refused,     // the terminal answered no; the connection stays open
    Failed,      // no connection, no answer or a damaged one; the connection is closed
};

} // namespace orv
