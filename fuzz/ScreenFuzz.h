#pragma once
// What the screening program's fuzz targets share: a message sink that shows nothing.
#include "screening/engine/QVSFio.h"

namespace qv::fuzz {

struct QuietScreenSink : scr::TMessageSink {
    void ShowInfoMessage(const QString&, const QString&, const QString&, const QString&, int, bool) override {}
};

} // namespace qv::fuzz
