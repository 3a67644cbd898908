#pragma once

#include <QString>

namespace orv::bench {

// The processor's model name, "unknown CPU" when the system does not say.
QString cpuModel();
// The machine's memory in GiB, 0 when the system does not say.
double memoryGiB();

// Puts a benchmark's section into the results file (bench/RESULTS.md): the
// text between "<!-- NAME:begin -->" and "<!-- NAME:end -->" is replaced by
// `section`, every other part of the file kept; a section not there yet is
// appended, and a missing file is started. Throws std::runtime_error when the
// file cannot be written.
void writeResultsSection(const QString& path, const QString& name, const QString& section);

} // namespace orv::bench
