#pragma once
// Every view screen of the main window, attached in the order the main program attaches them.

namespace qv {

class TMainFrameLink;

void InstallMainScreens(TMainFrameLink& frame);

} // namespace qv
