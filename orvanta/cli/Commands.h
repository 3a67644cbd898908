#pragma once

namespace orv::cli {

class CliContext;

// One function per command; each lives in its own file.
int runEncipher(CliContext& c);
int runCheckConnection(CliContext& c);
int runGenerate(CliContext& c);
int runAudit(CliContext& c);
int runDownload(CliContext& c);
int runUser(CliContext& c);
int runReport(CliContext& c);
int runTerminal(CliContext& c);
int runPayroll(CliContext& c);
int runExportDat(CliContext& c);
int runPersonnel(CliContext& c);
int runPublish(CliContext& c);
int runWatch(CliContext& c);

} // namespace orv::cli
