#pragma once

#include "ScreenScale.h"

namespace orv {

class DataCon;
class IniFile;
struct Session;

// What every work frame and dialog of the main program borrows from it.
struct FrameContext {
    DataCon& db;
    Session& session;
    IniFile& ini; // the settings file (Inif)
    // The program's screen scale ("Change DPI"); auto scaling when not given.
    ScreenScale& scale = ScreenScale::standard();
};

} // namespace orv
