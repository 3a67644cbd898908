#pragma once

#include <QString>

namespace orv {

class IniFile;

// Dockhand's work, without its window: puts the build waiting in Newapps in
// place of Orvanta's program and records it as installed.
//
// The build is copied to a temporary file beside the program, given the
// program's permissions (it stays executable) and renamed over the program in
// one step, retrying for up to BusyRetryMs while the program's file is busy.
// [upControl] version and downloadver are written only after that succeeded;
// otherwise the settings stay as they were, so the update is offered again.
class BuildInstaller {
public:
    static constexpr int BusyRetryMs = 10000;

    struct Outcome {
        bool installed = false;
        QString version; // the version installed
        QString message; // why nothing was installed; empty when it was
        QString program; // the program to start afterwards; empty when there is none
    };

    BuildInstaller(IniFile& ini, QString installFolder);

    // Never throws.
    Outcome install();

private:
    IniFile& m_ini;
    QString m_folder;
};

} // namespace orv
