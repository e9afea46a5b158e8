#pragma once

#include <QString>

namespace qv {

// True for a dotted IPv4 text of four decimal numbers 0-255 ("192.168.0.1").
bool IsDottedIPv4(const QString& text);

// The IPv4 address of a host name (or of a dotted text) as dotted text; empty when it cannot be
// resolved. Blocks while the resolver works.
QString ResolveHostAddress(const QString& name);

} // namespace qv
