#pragma once
// The news button beside the tickers and the help button: what they hand to the news reader and
// which page they open.
#include "core/protocol/QVSockTables.h"

#include <QString>
#include <QUrl>

namespace qv {

// A request for the news reader: kind 1 a stock's news, 2 one news item, 0 none.
struct TReaderRequest {
    int Kind = 0;
    int Number = 0;
    int Value = 0;
};

// The news button's request from the latest news block: its item number (the 1- and
// 8-character fields read as one decimal number) and suffix (the 4-character field), kind 2 when
// all three fields hold something, else kind 0 (the reader only comes forward or starts).
TReaderRequest NewsButtonRequest(const TNewsBlock& block);

// The help page: the service's web base address for this user ID followed by
// "qvhelp/help.html". Empty unless the address is https or http to this machine.
QUrl HelpPageUrl(const QString& userId);
// Opens the help page in the desktop's browser; false when there is none to open.
bool QVHelpButtonClick(const QString& userId);

} // namespace qv
