#pragma once

#include <QString>

#include <vector>

namespace orv {

// Which processes are the program the update replaces. A process counts when
// its executable's file name is exactly the program's name (letter case
// ignored) and it runs the installation's file, or a file we may not look at
// (another user's process): a longer name that merely starts the same way,
// such as orvanta-cli, does not count, nor does a copy in another folder.
class ApplicationProcesses {
public:
    ApplicationProcesses(QString installFolder, QString nameWithoutExtension);

    // The process ids that count. Throws std::runtime_error when the process
    // list cannot be taken.
    std::vector<qint64> running() const;

private:
    QString m_folder;
    QString m_name;
};

} // namespace orv
